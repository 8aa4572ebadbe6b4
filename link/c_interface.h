// The object behind the C interface of link.h, for the link's wrappers and
// tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "link/link.h"
#include "link/link_internal.h"
#include "link/port.h"

namespace talonar::link {

struct CInterface {
    Port port;
    ResultCallback callback = nullptr;  // registered by a command without a window
    PostMessageHook postHook = nullptr;
    // The thread holding the link, from the start of a command (or of an
    // open or close) to the end of its delivery; none when idle. Taken
    // atomically, so that a call from another thread is refused before it
    // changes anything. The holder itself can only come back from inside
    // a delivery, when its transaction is over: it takes the link again,
    // nested.
    std::atomic<std::thread::id> holder{};
    int holds = 0;  // the holder's nesting; only the holder touches it

    // ExecuteCommand: registers the callback when no window is given, sends
    // on the port, delivers the record; -1, with nothing changed, when it
    // is refused (another thread holds the link, no open port, a data text
    // too long).
    std::int32_t Execute(WindowHandle window, ResultCallback callback, std::int32_t userValue,
                         std::int32_t command, const char *data);
    // OpenPort and ClosePort; refused (-1, nothing done) while another
    // thread holds the link.
    std::int32_t Open(std::int32_t number, std::uint32_t baud);
    void Close();
    // Hands a command's record to the registered callback, else posts it
    // to `window` (through the hook when one is installed).
    void Deliver(WindowHandle window, std::int32_t command, RetData *record);

    // Takes the link for this thread; false when another thread holds it.
    bool Take();
    void Release();
};

// The one object; lives till the program ends.
CInterface &TheCInterface();

}  // namespace talonar::link
