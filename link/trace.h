// The protocol trace's recorder, as the transaction drives it. Bytes are
// kept in fixed buffers while a command waits and written out after it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talonar::link::trace {

// Bytes of one wait that the record keeps; more are counted, not kept.
inline constexpr std::size_t ReceivedRoom = 4096;

// True while a trace file is open.
bool On();

// A command starts: its time stamp is taken and the received bytes forgotten.
void Begin();

// One byte came from the line during the wait.
void Byte(std::uint8_t b);

// The command has been decoded: its record goes to the file.
void End();

}  // namespace talonar::link::trace
