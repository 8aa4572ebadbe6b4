// POSIX: the trace file opened without waiting and without following a
// link, and only when it is an ordinary file. The trace is often put in
// /tmp, where anyone may plant a link or a FIFO under the name: a link
// would make root append to the file it points at, and a FIFO or a device
// could block every write or reach hardware.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "link/trace.h"

namespace talonar::link::trace {
namespace {

// The errno told for a name that is no ordinary file (a FIFO, a device, a
// socket): a FIFO without a reader fails to open with it already.
constexpr int NotAFile = ENXIO;

// Why `st` is no file to append to; 0 when it is one.
int RefusalOf(const struct stat &st) {
    if (S_ISREG(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    return NotAFile;
}

FileHandle Refused(int fd, int code, int *systemCode) {
    if (fd >= 0) ::close(fd);
    if (systemCode != nullptr) *systemCode = code;
    return NoFile;
}

}  // namespace

FileHandle OpenForAppend(const char *path, int *systemCode) {
    // Looked at first, so that no device is opened at all (opening a serial
    // line alone sets its modem lines); what was opened is checked again.
    struct stat st;
    if (::lstat(path, &st) == 0) {
        if (const int code = RefusalOf(st)) return Refused(-1, code, systemCode);
    }
    // Non-blocking for good: a FIFO raced in without a reader fails at once,
    // and no write to what was opened can wait.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return Refused(-1, errno, systemCode);
    if (::fstat(fd, &st) != 0) return Refused(fd, errno, systemCode);
    if (const int code = RefusalOf(st)) return Refused(fd, code, systemCode);
    return fd;
}

int Append(FileHandle file, const char *bytes, std::size_t length) {
    // One call for the whole part; only a short write (a disk filling up, a
    // signal) goes on with the rest, to learn why or to finish.
    while (length > 0) {
        const ssize_t n = ::write(static_cast<int>(file), bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EWOULDBLOCK ? EAGAIN : errno;
        }
        if (n == 0) return EIO;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

void CloseFile(FileHandle file) { ::close(static_cast<int>(file)); }

}  // namespace talonar::link::trace
