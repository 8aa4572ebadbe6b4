// POSIX: the trace file opened without waiting. A FIFO that nobody reads
// would block a plain open until a reader came; opened non-blocking it
// fails at once (ENXIO) and is told like any file that cannot be opened.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "link/trace.h"

namespace talonar::link::trace {

std::FILE *OpenForAppend(const char *path, int *systemCode) {
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
    // The records themselves are written blocking, as to any file: a FIFO
    // with a reader then never drops one half-written.
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
        if (std::FILE *file = ::fdopen(fd, "ab")) return file;
    }
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (systemCode != nullptr) *systemCode = code;
    return nullptr;
}

}  // namespace talonar::link::trace
