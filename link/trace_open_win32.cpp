// Windows: the trace file opened by the C library; no path there waits for
// a reader before it opens.
#include <cerrno>

#include "link/trace.h"

namespace talonar::link::trace {

std::FILE *OpenForAppend(const char *path, int *systemCode) {
    errno = 0;
    std::FILE *file = std::fopen(path, "ab");
    if (file == nullptr && systemCode != nullptr) *systemCode = errno;
    return file;
}

}  // namespace talonar::link::trace
