// Windows: results go to the caller's window with PostMessageA.
#include "link/window_post.h"

#include <windows.h>

namespace talonar::platform {

void PostToWindow(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::intptr_t lParam) {
    // A null window would make it a message to this thread's queue, which
    // nobody asked for.
    if (window == nullptr) return;
    (void)::PostMessageA(static_cast<HWND>(window), message, static_cast<WPARAM>(wParam),
                         static_cast<LPARAM>(lParam));  // a full queue loses the message
}

}  // namespace talonar::platform
