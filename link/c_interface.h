// The object behind the C interface of link.h, for the link's wrappers and
// tests.
#pragma once

#include <atomic>
#include <cstdint>

#include "link/link.h"
#include "link/link_internal.h"
#include "link/port.h"

namespace talonar::link {

struct CInterface {
    Port port;
    ResultCallback callback = nullptr;  // registered by a command without a window
    PostMessageHook postHook = nullptr;
    // A command is running, from its start to the end of its delivery:
    // taken atomically, so that a call from another thread or from inside
    // the callback is refused before it changes anything.
    std::atomic<bool> running{false};

    // ExecuteCommand: registers the callback when no window is given, sends
    // on the port, delivers the record; -1, with nothing changed, when it
    // is refused (a command running, no open port, a data text too long).
    std::int32_t Execute(WindowHandle window, ResultCallback callback, std::int32_t userValue,
                         std::int32_t command, const char *data);
    // Hands a command's record to the registered callback, else posts it
    // to `window` (through the hook when one is installed).
    void Deliver(WindowHandle window, std::int32_t command, RetData *record);
};

// The one object; lives till the program ends.
CInterface &TheCInterface();

}  // namespace talonar::link
