// The protocol trace over a real pseudo-terminal: the request reaches the
// file before the answer comes, a failed write is kept and ends the trace,
// and a file that would make opening wait is refused at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "link/trace.h"
#include "link_test_util.h"
#include "pty_peer.h"

namespace talonar::link::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

RetData kept;
void Keep(RetData *r) { kept = *r; }

std::string Hex(const Bytes &bytes) {
    std::string out;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += (out.empty() ? "" : " ") + std::string(two);
    }
    return out;
}

// The registrar's answer to `request`, carrying its SEQ byte.
Bytes AnswerTo(const Bytes &request) {
    const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    return AnswerFrame(request.size() > 2 ? request[2] : 0, 76, "1,1,12345,5000", status);
}

std::string Contents(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class LinkTrace : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForTesting();
        fs::remove(path);
        ::setenv("TALONAR_COM6", peer.Path().c_str(), 1);
    }
    void TearDown() override {
        StopTrace();
        ResetForTesting();
        ::unsetenv("TALONAR_COM6");
        fs::remove(path);
    }
    // The registrar: reads `count` requests of 76 and answers each; the
    // last answer is kept.
    std::thread Answering(int count) {
        return std::thread([this, count] {
            for (int i = 0; i < count; ++i) {
                answer = AnswerTo(peer.ReadFrame());
                peer.Write(answer);
            }
        });
    }

    PtyPeer peer;
    const fs::path path = fs::temp_directory_path() / ("talonar-link-trace-" + std::to_string(::getpid()));
    Bytes answer;
};

TEST_F(LinkTrace, RequestIsInTheFileBeforeTheAnswerAndTheRestFollowsIt) {
    ASSERT_TRUE(StartTrace(path.c_str(), nullptr));
    ASSERT_GE(OpenPort(6, 115200), 0);
    Bytes request;
    std::string duringWait;
    std::thread registrar([&] {
        request = peer.ReadFrame();
        // The command now waits; the request's lines come without an answer.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (duringWait.find("\nsent ") == std::string::npos || duringWait.back() != '\n') {
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(5ms);
            duringWait = Contents(path);
        }
        answer = AnswerTo(request);
        peer.Write(answer);
    });
    GetTransactionStatus(nullptr, Keep, 0, 1);
    registrar.join();
    ASSERT_EQ(kept.ErrorFlags, 0u);

    const std::regex head(R"(time \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\nport (.*) 115200\nsent (.*)\n)");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(duringWait, parts, head)) << duringWait;
    EXPECT_EQ(parts[1], peer.Path());
    EXPECT_EQ(parts[2], Hex(request));

    // The finished record: the same first lines, byte for byte, then the rest.
    const std::string record = Contents(path);
    ASSERT_EQ(record.substr(0, duringWait.size()), duringWait);
    const std::string rest = record.substr(duringWait.size());
    EXPECT_EQ(rest.rfind("received " + Hex(answer) + "\ncommand 76 ", 0), 0u) << rest;
    const std::string tail = "\nflags 00000000\nstatus 00 00 00 00 00 00\nfields 4 \"1\" \"1\" \"12345\" \"5000\"\n\n";
    ASSERT_GE(rest.size(), tail.size());
    EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail) << rest;
}

// /dev/full opens, and every write to it fails with ENOSPC.
TEST_F(LinkTrace, FailedWriteIsKeptAndNothingMoreIsWritten) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(StartTrace("/dev/full", nullptr));
    EXPECT_EQ(TraceWriteError(), 0);
    ASSERT_GE(OpenPort(6, 115200), 0);
    std::thread registrar = Answering(2);
    for (int i = 0; i < 2; ++i) {
        kept = RetData{};
        GetTransactionStatus(nullptr, Keep, 0, 1);
        // The command itself is untouched by the trace.
        EXPECT_EQ(kept.ErrorFlags, 0u);
        EXPECT_EQ(kept.FieldCount, 4);
        EXPECT_EQ(TraceWriteError(), ENOSPC);
    }
    registrar.join();

    // A new trace starts clean.
    ASSERT_TRUE(StartTrace(path.c_str(), nullptr));
    EXPECT_EQ(TraceWriteError(), 0);
    std::thread again = Answering(1);
    GetTransactionStatus(nullptr, Keep, 0, 1);
    again.join();
    EXPECT_EQ(Contents(path).rfind("time ", 0), 0u);
    EXPECT_EQ(TraceWriteError(), 0);
}

// A FIFO nobody reads: opening must not wait for a reader. Should it wait,
// the test opens the reading end itself so as to fail rather than hang.
TEST_F(LinkTrace, FifoWithoutReaderIsRefusedAtOnceAndWithOneIsWritten) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    int code = 0;
    auto opened = std::async(std::launch::async, [&] { return StartTrace(path.c_str(), &code); });
    if (opened.wait_for(5s) != std::future_status::ready) {
        const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        opened.wait();
        ::close(reader);
        FAIL() << "opening the trace waited for a reader";
    }
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(code, ENXIO);

    // With a reader it is an ordinary trace.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(StartTrace(path.c_str(), &code));
    ASSERT_GE(OpenPort(6, 115200), 0);
    std::thread registrar = Answering(1);
    GetTransactionStatus(nullptr, Keep, 0, 1);
    registrar.join();
    char buffer[4096];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    ASSERT_GT(got, 0);
    const std::string record(buffer, static_cast<std::size_t>(got));
    EXPECT_EQ(record.rfind("time ", 0), 0u) << record;
    EXPECT_NE(record.find("\nreceived " + Hex(answer) + "\n"), std::string::npos) << record;
    EXPECT_EQ(record.substr(record.size() - 2), "\n\n");
    EXPECT_EQ(TraceWriteError(), 0);
}

}  // namespace
}  // namespace talonar::link::test
