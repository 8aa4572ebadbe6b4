// POSIX: mlock on the pages that hold the range.
#include "link/memory_lock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace talonar::platform {

void LockInMemory(const void *start, std::size_t size) {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(start) & ~static_cast<std::uintptr_t>(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(start) + size;
    (void)::mlock(reinterpret_cast<const void *>(begin), end - begin);  // limited without privileges
}

}  // namespace talonar::platform
