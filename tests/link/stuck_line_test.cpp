// A line that takes no writes: output stopped, as flow control or a stuck
// adapter holds it. Every command ends within its bound, and the port
// serves the next one once the line moves again.
#include <chrono>
#include <future>

#include "link/command_codes.h"
#include "link/serial_port.h"
#include "link_test_util.h"
#include "pty_peer.h"

namespace talonar::link::test {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Far more than a command's bound, far less than "for ever".
constexpr double GenerousSeconds = 10.0;

TEST(StuckLine, CommandEndsAsNoAnswerAndTheNextIsAnsweredOnceTheLineMoves) {
    PtyPeer peer;
    Port port;
    ASSERT_EQ(port.Open(peer.Path().c_str(), 9600), PortResult::Ok);
    peer.StopOutput();
    // The second command finds what the first left behind.
    for (const char *which : {"first", "second"}) {
        SCOPED_TRACE(which);
        const auto start = Clock::now();
        EXPECT_EQ(port.Send(CodeRegistrarStatus, RegistrarStatusFull), PortResult::Ok);
        EXPECT_LT(SecondsSince(start), GenerousSeconds);
        EXPECT_EQ(port.Record().ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
        EXPECT_EQ(port.BytesWrittenInLastCommand(), 0u);
    }

    peer.ResumeOutput();
    auto answered = std::async(std::launch::async,
                               [&port] { return port.Send(CodeRegistrarStatus, RegistrarStatusFull); });
    // Nothing of the stuck frames goes out ahead of this one.
    const Bytes request = peer.ReadFrame();
    ASSERT_GT(request.size(), 2u);
    EXPECT_EQ(request[0], SOH);
    EXPECT_EQ(request[2], SequenceBase + 3);
    const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    peer.Write(AnswerFrame(request[2], CodeRegistrarStatus, "", status));
    ASSERT_EQ(answered.get(), PortResult::Ok);
    EXPECT_EQ(port.Record().ErrorFlags, 0u);
    EXPECT_EQ(port.BytesWrittenInLastCommand(), request.size());

    // Closing a stopped line does not wait for it either.
    peer.StopOutput();
    const auto closing = Clock::now();
    port.Close();
    EXPECT_LT(SecondsSince(closing), GenerousSeconds);
    peer.ResumeOutput();
}

// A write the line takes only part of ends at its bound and counts exactly
// what the system took: the far end gets those bytes and no more.
TEST(StuckLine, WriteCountsWhatTheSystemTook) {
    PtyPeer peer;
    const int fd = serial::Open(peer.Path().c_str(), 115200);
    ASSERT_GE(fd, 0);
    // More than the pseudo-terminal holds with nobody reading.
    Bytes data(1 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 251);
    const auto start = Clock::now();
    const std::size_t took = serial::Write(fd, data.data(), data.size(), 300);
    EXPECT_LT(SecondsSince(start), GenerousSeconds);
    EXPECT_GT(took, 0u);
    ASSERT_LT(took, data.size());
    EXPECT_EQ(peer.Read(took, 5000), Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(took)));
    EXPECT_TRUE(peer.Read(1, 200).empty());
    serial::Close(fd);
}

}  // namespace
}  // namespace talonar::link::test
