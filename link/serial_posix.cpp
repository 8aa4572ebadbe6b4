// POSIX serial port: raw 8N1 line, exclusive open, one-byte reads and
// writes that give up after a time-out.
#include "link/serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "link/clock.h"
#include "link/line_speeds.h"

namespace talonar::serial {
namespace {

// COM1 to COM99 name /dev/ttyS0 to /dev/ttyS98 (more than any machine has).
constexpr int HighestPort = 99;

// The system's name of a rate of LineSpeeds; 0 for any other rate.
constexpr speed_t SystemSpeed(std::uint32_t baud) {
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

// A rate added to the list needs its name here too.
constexpr bool EveryLineSpeedHasASystemName() {
    for (const std::uint32_t baud : LineSpeeds)
        if (SystemSpeed(baud) == 0) return false;
    return true;
}
static_assert(EveryLineSpeedHasASystemName());

speed_t SpeedFor(std::uint32_t baud) { return IsLineSpeed(baud) ? SystemSpeed(baud) : 0; }

link::PortResult KindOfOpenErrno(int code) {
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return link::PortResult::Missing;
        case EACCES:
        case EPERM:
        case EROFS:
            return link::PortResult::Permission;
        case EBUSY:
            return link::PortResult::Busy;
        default:
            return link::PortResult::SystemError;
    }
}

// The path with every link resolved; empty when it cannot be.
std::string RealPath(const std::string &path) {
    char *real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// `relative` under `root`, with one slash between them.
std::string Under(const std::string &root, const char *relative) {
    std::string path = root;
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path + "/" + relative;
}

// The names in a directory, without . and ..; none when it cannot be read.
std::vector<std::string> Entries(const std::string &directory) {
    std::vector<std::string> names;
    DIR *dir = ::opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// ttyUSB<n>: USB serial converters; ttyACM<n>: USB modems (CDC ACM), which
// is how some registrars and adapters present themselves.
bool IsAdapterName(const std::string &name) {
    if (name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0) return false;
    const std::string number = name.substr(6);
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first line of a small text file, without trailing blanks; empty when
// it cannot be read.
std::string FirstLine(const std::string &path) {
    std::string line;
    if (FILE *file = std::fopen(path.c_str(), "re")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, file) != nullptr) line = buffer;
        std::fclose(file);
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// The USB product string of the tty `name` (else its maker's name): its
// device in sysfs is the port (ttyUSB) or the interface (ttyACM), and the
// USB device, the one with a vendor id, is a level or two above it. Not
// higher: the host controller there has a product string of its own.
std::string SysfsProduct(const std::string &root, const std::string &name) {
    std::string directory = RealPath(Under(root, "sys/class/tty") + "/" + name + "/device");
    if (directory.empty()) return {};
    for (int level = 0; level < 3; ++level) {
        if (::access((directory + "/idVendor").c_str(), F_OK) == 0) {
            const std::string product = FirstLine(directory + "/product");
            return product.empty() ? FirstLine(directory + "/manufacturer") : product;
        }
        const auto slash = directory.find_last_of('/');
        if (slash == 0 || slash == std::string::npos) break;
        directory.erase(slash);
    }
    return {};
}

// What a by-id name tells a reader: usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
// gives "FTDI FT232R USB UART A50285BI" (maker, model and serial number).
std::string ReadablePart(std::string name) {
    if (const auto bus = name.find('-'); bus != std::string::npos) name.erase(0, bus + 1);
    if (const auto in = name.rfind("-if"); in != std::string::npos) name.erase(in);
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

}  // namespace

int SystemDeviceName(int port, char *out, std::size_t size) {
    if (port < 1 || port > HighestPort) return -1;
    return std::snprintf(out, size, "/dev/ttyS%d", port - 1);
}

std::string DeviceIdentity(const std::string &path) {
    std::string real = RealPath(path);
    return real.empty() ? path : real;
}

std::vector<SerialDevice> AdapterDevicesUnder(const std::string &root) {
    std::vector<SerialDevice> found;
    const std::string dev = Under(root, "dev");
    for (const std::string &name : Entries(dev))
        if (IsAdapterName(name)) found.push_back({dev + "/" + name, name, {}});
    // ttyUSB2 before ttyUSB10.
    std::sort(found.begin(), found.end(), [](const SerialDevice &a, const SerialDevice &b) {
        return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });

    // udev's stable names, each a link to its /dev/tty*; in name order, so
    // that the same one is taken each time should two link to one device.
    const std::string byIdDir = Under(root, "dev/serial/by-id");
    std::vector<std::pair<std::string, std::string>> byId;  // identity, name
    std::vector<std::string> byIdNames = Entries(byIdDir);
    std::sort(byIdNames.begin(), byIdNames.end());
    for (const std::string &name : byIdNames) byId.emplace_back(DeviceIdentity(byIdDir + "/" + name), name);

    for (SerialDevice &device : found) {
        const std::string identity = DeviceIdentity(device.path);
        std::string stableName;
        for (const auto &[target, name] : byId)
            if (target == identity) {
                stableName = name;
                break;
            }
        device.description = SysfsProduct(root, device.name);
        if (device.description.empty()) device.description = ReadablePart(stableName);
        if (!stableName.empty()) device.path = byIdDir + "/" + stableName;
    }
    return found;
}

std::vector<SerialDevice> AdapterDevices() { return AdapterDevicesUnder("/"); }

int Open(const char *path, std::uint32_t baud, OpenError *error) {
    OpenError ignored;
    OpenError &why = error != nullptr ? *error : ignored;
    why = OpenError{};
    auto failWith = [&why](link::PortResult kind, int code) {
        why.kind = kind;
        why.systemCode = code;
        return -1;
    };

    const speed_t speed = SpeedFor(baud);
    if (speed == 0) return failWith(link::PortResult::Speed, EINVAL);

    // Non-blocking so that a modem line without carrier cannot stall the open.
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failWith(KindOfOpenErrno(errno), errno);
    auto fail = [fd, &failWith](link::PortResult kind) {
        const int code = errno;
        ::close(fd);
        return failWith(kind, code);
    };
    // The advisory lock also holds against root and against this process;
    // exclusive mode keeps out programs that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? link::PortResult::Busy : link::PortResult::SystemError);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail(link::PortResult::NotTerminal);
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(link::PortResult::SystemError);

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
        return fail(link::PortResult::Speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail(link::PortResult::Speed);
    termios check{};
    if (::tcgetattr(fd, &check) != 0) return fail(link::PortResult::SystemError);
    if (::cfgetospeed(&check) != speed) {
        errno = EINVAL;  // the driver kept another rate without saying so
        return fail(link::PortResult::Speed);
    }

    // The descriptor stays non-blocking: reads and writes wait in poll, each
    // for its own time-out, so that a line whose output is stopped cannot
    // hold a write for ever.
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

bool Drain(int port, int timeoutMs) {
    if (port < 0) return true;
    // tcdrain has no time-out: the output queue is asked until it is empty.
    constexpr int QueueCheckMs = 5;
    const std::uint64_t deadline = link::NowMs() + static_cast<std::uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        int queued = 0;
        // A device that cannot be asked has nothing to wait for; its write will fail.
        if (::ioctl(port, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
        const std::uint64_t now = link::NowMs();
        if (now >= deadline) return false;
        ::poll(nullptr, 0, static_cast<int>(std::min<std::uint64_t>(deadline - now, QueueCheckMs)));
    }
}

std::size_t Write(int port, const std::uint8_t *data, std::size_t size, int timeoutMs) {
    if (port < 0) return 0;
    const std::uint64_t deadline = link::NowMs() + static_cast<std::uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(port, data + written, size - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;  // the device failed or is gone
        // No room now: wait for some, up to the deadline.
        const std::uint64_t now = link::NowMs();
        if (now >= deadline) break;
        pollfd p{port, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && !(p.revents & POLLOUT) && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    }
    return written;
}

// poll takes the time-out with each call: nothing to set up.
int ReadByte(int port, std::uint8_t *out, int timeoutMs, ReadSetup &) {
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
