// The object behind the C interface of link.h, for the link's wrappers and
// tests.
#pragma once

#include <cstdint>

#include "link/link.h"
#include "link/link_internal.h"
#include "link/port.h"

namespace talonar::link {

struct CInterface {
    Port port;
    ResultCallback callback = nullptr;  // registered by a command without a window
    PostMessageHook postHook = nullptr;
    char commandData[TextRoom] = {};  // the wrappers' data texts

    // ExecuteCommand: registers the callback when no window is given, sends
    // on the port, delivers the record; -1 when the port refused it.
    std::int32_t Execute(WindowHandle window, ResultCallback callback, std::int32_t userValue,
                         std::int32_t command, const char *data);
};

// The one object; lives till the program ends.
CInterface &TheCInterface();

}  // namespace talonar::link
