// The port behind the link's C interface, as tests, fuzzers and benchmarks
// drive it by hand: its state, a reset to a freshly started program's, and
// the receiver steps on that state.
#pragma once

#include <cstdint>

#include "link/c_interface.h"
#include "link/link_internal.h"

namespace talonar::link {

// The state of the port behind the C interface.
inline LinkState &State = TheCInterface().port.State();

// The C interface back to a freshly started program's: port closed, state,
// registered callback and posting hook cleared.
inline void ResetForTesting() {
    CInterface &c = TheCInterface();
    c.port.Close();
    State = LinkState{};
    c.callback = nullptr;
    c.postHook = nullptr;
}

// The receiver's steps on that state.
inline void FeedByte(std::uint8_t b) { FeedByte(State, b); }
inline void DecodeAnswer() { DecodeAnswer(State); }
inline void PrepareCommand(WindowHandle, std::int32_t userValue, std::int32_t command, const char *data) {
    PrepareCommand(State, userValue, command, data);
}

// The cap on one wait of the C interface's port.
inline void SetWaitCap(std::uint32_t ms) { TheCInterface().port.SetWaitRule({IdleReadLimit, ms}); }

}  // namespace talonar::link
