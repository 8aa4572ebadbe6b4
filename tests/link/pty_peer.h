// The far end of a pseudo-terminal, driven by the test byte by byte: what
// the link wrote, and answers with exact timing.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace talonar::link::test {

class PtyPeer {
public:
    PtyPeer() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ::ptsname(master_);
        // Held open so the line is raw before the link opens it and the
        // master sees no hang-up when the link closes.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(slave_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ~PtyPeer() { Vanish(); }

    const std::string &Path() const { return path_; }

    void Write(const std::vector<std::uint8_t> &bytes) const {
        if (master_ >= 0) (void)!::write(master_, bytes.data(), bytes.size());
    }

    // Reads what arrives until `count` bytes came or `timeoutMs` passed.
    std::vector<std::uint8_t> Read(std::size_t count, int timeoutMs = 2000) const {
        std::vector<std::uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            std::uint8_t b;
            if (::read(master_, &b, 1) != 1) break;
            out.push_back(b);
        }
        return out;
    }

    // Reads one request frame (through its 0x03).
    std::vector<std::uint8_t> ReadFrame(int timeoutMs = 2000) const {
        std::vector<std::uint8_t> out;
        while (true) {
            auto b = Read(1, timeoutMs);
            if (b.empty()) return out;
            out.push_back(b[0]);
            if (b[0] == 0x03) return out;
        }
    }

    // The line stops taking output, as flow control or a stuck adapter
    // holds it: the stop is the terminal's own, so it holds for the link's
    // descriptor too, until resumed.
    void StopOutput() const { ::tcflow(slave_, TCOOFF); }
    void ResumeOutput() const { ::tcflow(slave_, TCOON); }

    // The device disappears.
    void Vanish() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
        slave_ = master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace talonar::link::test
