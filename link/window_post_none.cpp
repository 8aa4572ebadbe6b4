// Systems without window messages: a posted result goes nowhere unless the
// caller installs a posting hook (SetPostMessageHook).
#include "link/window_post.h"

namespace talonar::platform {

void PostToWindow(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {}

}  // namespace talonar::platform
