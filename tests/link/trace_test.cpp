// The protocol trace over a real pseudo-terminal: the request reaches the
// file before the answer comes, a failed write is kept and ends the trace,
// a write that would wait is dropped, only an ordinary file is opened (and
// at once), and writers sharing a file never tear a line.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/file_at_size_limit.h"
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

using talonar::test::FileAtSizeLimit;

TEST_F(LinkTrace, FailedWriteIsKeptAndNothingMoreIsWritten) {
    {
        std::ofstream(path.string()).flush();
        const FileAtSizeLimit full(path);
        if (!full.Ready()) GTEST_SKIP() << "no room under the file size limit";
        ASSERT_TRUE(StartTrace(path.c_str(), nullptr));
        EXPECT_EQ(TraceWriteError(), 0);
        ASSERT_GE(OpenPort(6, 115200), 0);
        std::thread registrar = Answering(2);
        for (int i = 0; i < 2; ++i) {
            kept = RetData{};
            GetTransactionStatus(nullptr, Keep, 0, 1);
            // The command itself is untouched by the trace.
            EXPECT_EQ(kept.ErrorFlags, 0u);
            EXPECT_EQ(kept.FieldCount, 4);
            EXPECT_EQ(TraceWriteError(), EFBIG);
        }
        registrar.join();
        StopTrace();
        EXPECT_EQ(fs::file_size(path), FileAtSizeLimit::Limit);
    }

    // A new trace starts clean.
    fs::remove(path);
    ASSERT_TRUE(StartTrace(path.c_str(), nullptr));
    EXPECT_EQ(TraceWriteError(), 0);
    std::thread again = Answering(1);
    GetTransactionStatus(nullptr, Keep, 0, 1);
    again.join();
    EXPECT_EQ(Contents(path).rfind("time ", 0), 0u);
    EXPECT_EQ(TraceWriteError(), 0);
}

// Only an ordinary file is a trace: a link at the name (planted in /tmp, it
// would make root append to its target), a FIFO with or without a reader,
// a directory or a device is refused at once, and nothing is written
// anywhere. Should opening wait, the FIFO's reading end is opened so as to
// fail rather than hang.
TEST_F(LinkTrace, OnlyAnOrdinaryFileIsOpened) {
    const fs::path dir = path.string() + ".d";
    fs::remove_all(dir);
    fs::create_directory(dir);
    const fs::path target = dir / "target", fifo = dir / "fifo";
    std::ofstream(target.string()) << "kept\n";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(target, dir / "to-file");
    fs::create_symlink(dir / "none", dir / "to-nothing");
    fs::create_symlink(dir, dir / "to-dir");
    struct Case {
        const char *name;
        fs::path path;
        int code;
        bool readFifo = false;
    };
    const Case cases[] = {
        {"link to a file", dir / "to-file", ELOOP},
        {"link to nothing", dir / "to-nothing", ELOOP},
        {"link to a directory", dir / "to-dir", ELOOP},
        {"FIFO without a reader", fifo, ENXIO},
        {"FIFO with a reader", fifo, ENXIO, true},
        {"directory", dir, EISDIR},
        {"device", "/dev/null", ENXIO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int reader = c.readFifo ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        int code = 0;
        auto opened = std::async(std::launch::async, [&] { return StartTrace(c.path.c_str(), &code); });
        if (opened.wait_for(5s) != std::future_status::ready) {
            const int rescue = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            opened.wait();
            ::close(rescue);
            ADD_FAILURE() << "opening the trace waited";
        }
        EXPECT_FALSE(opened.get());
        EXPECT_EQ(code, c.code) << std::strerror(code);
        if (reader >= 0) {
            char byte;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO got bytes";
            ::close(reader);
        }
    }
    EXPECT_EQ(Contents(target), "kept\n");
    EXPECT_FALSE(fs::exists(dir / "none"));

    // Nothing is kept of a refused trace: a command after it writes nowhere.
    ASSERT_GE(OpenPort(6, 115200), 0);
    std::thread registrar = Answering(1);
    GetTransactionStatus(nullptr, Keep, 0, 1);
    registrar.join();
    EXPECT_EQ(kept.ErrorFlags, 0u);
    EXPECT_EQ(Contents(target), "kept\n");

    // An ordinary file, new or there already, is appended to.
    for (const fs::path &file : {path, target}) {
        ASSERT_TRUE(StartTrace(file.c_str(), nullptr)) << file;
        std::thread again = Answering(1);
        GetTransactionStatus(nullptr, Keep, 0, 1);
        again.join();
        EXPECT_NE(Contents(file).find("time "), std::string::npos) << file;
        EXPECT_EQ(TraceWriteError(), 0);
    }
    EXPECT_EQ(Contents(target).rfind("kept\ntime ", 0), 0u);
    fs::remove_all(dir);
}

// A file that cannot take a write at once (opening refuses any such file,
// so a full pipe is put in its place): the part is dropped and told as a
// failed write, and the command goes on unheld.
TEST_F(LinkTrace, WriteThatWouldWaitIsDroppedAndTold) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC), 0);
    const std::string filler(4096, 'x');
    while (::write(pipeEnds[1], filler.data(), filler.size()) > 0) {
    }
    ASSERT_TRUE(StartTrace(path.c_str(), nullptr));
    Trace::File &file = TestTrace().Internals();
    trace::CloseFile(file.file);
    file.file = pipeEnds[1];
    ASSERT_GE(OpenPort(6, 115200), 0);
    std::thread registrar = Answering(2);
    auto commands = std::async(std::launch::async, [] {
        for (int i = 0; i < 2; ++i) {
            kept = RetData{};
            GetTransactionStatus(nullptr, Keep, 0, 1);
            if (kept.ErrorFlags != 0) return false;
        }
        return true;
    });
    if (commands.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "a write to the trace waited";
        char drain[65536];
        while (commands.wait_for(10ms) != std::future_status::ready) (void)!::read(pipeEnds[0], drain, sizeof drain);
    }
    EXPECT_TRUE(commands.get());
    registrar.join();
    EXPECT_EQ(TraceWriteError(), EAGAIN);
    StopTrace();
    // Only the filler: nothing of either record.
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
}

// Two traces appending to one file at once, as two programs do, with parts
// far longer than a pipe writes whole: records interleave part by part, and
// every line is one that either wrote.
TEST(TraceFile, TwoWritersNeverMixWithinALine) {
    const fs::path file = fs::temp_directory_path() / ("talonar-two-traces-" + std::to_string(::getpid()));
    fs::remove(file);
    constexpr int Records = 150;
    constexpr std::size_t Received = TraceReceivedRoom + 10;
    struct Writer {
        Trace trace;
        std::unique_ptr<LinkState> state = std::make_unique<LinkState>();
        std::set<std::string> lines;  // every line it writes but the time
    };
    Writer writers[2];
    for (int k = 0; k < 2; ++k) {
        Writer &w = writers[k];
        ASSERT_TRUE(w.trace.Open(file.c_str(), nullptr));
        LinkState &s = *w.state;
        s.Sink = &w.trace;
        s.PortPath = "/dev/writer-" + std::to_string(k) + "-" + std::string(3000, static_cast<char>('a' + k));
        s.BaudRate = 9600;
        s.TxLength = MaxFrame;
        for (std::size_t i = 0; i < MaxFrame; ++i) s.TxFrame[i] = static_cast<std::uint8_t>(k);
        s.Result.Command = 76;
        s.Result.NameText = "";
        s.Result.ErrorFlags = static_cast<std::uint32_t>(k);
        s.Result.FieldCount = 0;
        const std::string byte = k == 0 ? "00" : "01";
        std::string sent = "sent " + byte, received = "received " + byte;
        for (std::size_t i = 1; i < MaxFrame; ++i) sent += " " + byte;
        for (std::size_t i = 1; i < TraceReceivedRoom; ++i) received += " " + byte;
        w.lines = {"port " + s.PortPath + " 9600",
                   sent,
                   received,
                   "received-not-kept 10",
                   "command 76 ",
                   k == 0 ? "flags 00000000" : "flags 00000001",
                   "status 00 00 00 00 00 00",
                   "fields 0",
                   ""};
    }
    auto run = [&](Writer &w) {
        for (int r = 0; r < Records; ++r) {
            trace::Begin(*w.state);
            trace::Sent(*w.state);
            for (std::size_t i = 0; i < Received; ++i) trace::Byte(*w.state, static_cast<std::uint8_t>(&w - writers));
            trace::End(*w.state);
        }
    };
    std::thread first(run, std::ref(writers[0])), second(run, std::ref(writers[1]));
    first.join();
    second.join();
    for (Writer &w : writers) {
        EXPECT_EQ(w.trace.WriteError(), 0);
        w.trace.Close();
    }

    const std::regex time(R"(time \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    std::ifstream in(file);
    int lines = 0, torn = 0;
    std::string firstTorn;
    for (std::string line; std::getline(in, line); ++lines) {
        if (std::regex_match(line, time) || writers[0].lines.count(line) != 0 || writers[1].lines.count(line) != 0)
            continue;
        if (torn++ == 0) firstTorn = std::to_string(lines) + ": " + line.substr(0, 120);
    }
    EXPECT_EQ(lines, 2 * Records * 10);
    EXPECT_EQ(torn, 0) << "first torn line " << firstTorn;
    fs::remove(file);
}

}  // namespace
}  // namespace talonar::link::test
