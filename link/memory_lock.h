// Keeping code in physical memory, so that the receive loop is not paged
// out while a command waits. One implementation file per platform.
#pragma once

#include <cstddef>

namespace talonar::platform {

// Locks `size` bytes from `start` where the system allows it; a refusal is
// not an error, the code then only runs a little later after a page-out.
void LockInMemory(const void *start, std::size_t size);

}  // namespace talonar::platform
