// Windows: VirtualLock on the range.
#include "link/memory_lock.h"

#include <windows.h>

namespace talonar::platform {

void LockInMemory(const void *start, std::size_t size) {
    (void)::VirtualLock(const_cast<void *>(start), size);  // limited by the working set
}

}  // namespace talonar::platform
