// The link's side of the pseudo-terminal, opened by hand for the tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talonar::sim::test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Bytes taken by one read share one time, so gaps within a single read do not show.
struct Arrival {
    std::uint8_t byte;
    Clock::time_point at;
};

// The termios code of a rate the window offers.
inline speed_t SpeedCode(std::uint32_t baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

class Line {
public:
    // Raw, at `speed` when given (else at the rate the pty has).
    explicit Line(const std::string &path, std::optional<speed_t> speed = std::nullopt) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        if (speed) {
            ::cfsetospeed(&t, *speed);
            ::cfsetispeed(&t, *speed);
        }
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~Line() {
        if (fd_ >= 0) ::close(fd_);
    }
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // A short write gives false and the rest is not sent.
    bool write(const Bytes &b) const { return ::write(fd_, b.data(), b.size()) == static_cast<ssize_t>(b.size()); }

    // Bytes with their arrival times until `quietMs` pass without one, or
    // `maxMs` in all.
    std::vector<Arrival> collect(int quietMs, int maxMs = 5000) const {
        std::vector<Arrival> out;
        auto end = Clock::now() + std::chrono::milliseconds(maxMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            // The wait is the smaller of the quiet time and what is left of maxMs: with 150 and 40
            // left, 40 ms. A timeout or an error ends the collection and keeps what came.
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, quietMs))) <= 0) break;
            if (!(p.revents & POLLIN)) break;
            std::uint8_t buf[256];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            auto now = Clock::now();
            for (ssize_t i = 0; i < n; ++i) out.push_back({buf[i], now});
        }
        return out;
    }

    Bytes read(int quietMs = 150, int maxMs = 5000) const {
        Bytes b;
        for (auto &a : collect(quietMs, maxMs)) b.push_back(a.byte);
        return b;
    }

private:
    int fd_ = -1;
};

}  // namespace talonar::sim::test
