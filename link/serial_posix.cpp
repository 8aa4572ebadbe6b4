// POSIX serial port: raw 8N1 line, exclusive open, one-byte reads with a
// time-out.
#include "link/serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/clock.h"

namespace talonar::serial {
namespace {

// COM1 to COM99 name /dev/ttyS0 to /dev/ttyS98 (more than any machine has).
constexpr int HighestPort = 99;

speed_t SpeedFor(std::uint32_t baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return 0;
    }
}

OpenFailure KindOfOpenErrno(int code) {
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenFailure::Missing;
        case EACCES:
        case EPERM:
        case EROFS:
            return OpenFailure::Permission;
        case EBUSY:
            return OpenFailure::Busy;
        default:
            return OpenFailure::Other;
    }
}

}  // namespace

int SystemDeviceName(int port, char *out, std::size_t size) {
    if (port < 1 || port > HighestPort) return -1;
    return std::snprintf(out, size, "/dev/ttyS%d", port - 1);
}

std::vector<std::string> AdapterDevices() {
    std::vector<std::string> found;
    DIR *dir = ::opendir("/dev");
    if (dir == nullptr) return found;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strncmp(name, "ttyUSB", 6) == 0 || std::strncmp(name, "ttyACM", 6) == 0)
            found.push_back(std::string("/dev/") + name);
    }
    ::closedir(dir);
    // ttyUSB2 before ttyUSB10.
    std::sort(found.begin(), found.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return found;
}

int Open(const char *path, std::uint32_t baud, OpenError *error) {
    OpenError ignored;
    OpenError &why = error != nullptr ? *error : ignored;
    why = OpenError{};
    auto failWith = [&why](OpenFailure kind, int code) {
        why.kind = kind;
        why.systemCode = code;
        return -1;
    };

    const speed_t speed = SpeedFor(baud);
    if (speed == 0) return failWith(OpenFailure::Speed, EINVAL);

    // Non-blocking so that a modem line without carrier cannot stall the open.
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failWith(KindOfOpenErrno(errno), errno);
    auto fail = [fd, &failWith](OpenFailure kind) {
        const int code = errno;
        ::close(fd);
        return failWith(kind, code);
    };
    // The advisory lock also holds against root and against this process;
    // exclusive mode keeps out programs that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? OpenFailure::Busy : OpenFailure::Other);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail(OpenFailure::NotTerminal);
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(OpenFailure::Other);

    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNCR | ICRNL | INLCR | PARMRK);
    tio.c_iflag |= IGNBRK;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0)
        return fail(OpenFailure::Speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail(OpenFailure::Speed);
    termios check{};
    if (::tcgetattr(fd, &check) != 0) return fail(OpenFailure::Other);
    if (::cfgetospeed(&check) != speed) {
        errno = EINVAL;  // the driver kept another rate without saying so
        return fail(OpenFailure::Speed);
    }

    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(OpenFailure::Other);
    return fd;
}

void Close(int port) {
    if (port < 0) return;
    ::ioctl(port, TIOCNXCL);
    ::close(port);
}

void Purge(int port) {
    if (port >= 0) ::tcflush(port, TCIOFLUSH);
}

void Drain(int port) {
    if (port >= 0) ::tcdrain(port);
}

bool Write(int port, const std::uint8_t *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(port, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int ReadByte(int port, std::uint8_t *out, int timeoutMs) {
    if (port < 0) return -1;
    const std::uint64_t deadline = link::NowMs() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        const std::uint64_t now = link::NowMs();
        const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
        pollfd p{port, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready == 0) return 0;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        const ssize_t n = ::read(port, out, 1);
        if (n == 1) return 1;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return -1;  // end of file (hang-up) or a read error
    }
}

}  // namespace talonar::serial
