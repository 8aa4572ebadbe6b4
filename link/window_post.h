// Posting a result to a window of the system's window manager, for callers
// that take results as window messages instead of through a callback. One
// implementation file per platform.
#pragma once

#include <cstdint>

#include "link/link.h"

namespace talonar::platform {

// Posts `message` to `window` without waiting for it to be handled. Nothing
// happens for a null window, or where the system has no such messages.
void PostToWindow(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::intptr_t lParam);

}  // namespace talonar::platform
