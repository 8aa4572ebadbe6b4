// The window's protocol trace (TALONAR_TRACE): the same records as the
// command line writes, a message box when the file cannot be opened, and
// one when a write to it fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/file_at_size_limit.h"
#include "form_fixture.h"

namespace talonar::test {
namespace {

using talonar::test::FileAtSizeLimit;

namespace fs = std::filesystem;

// A file that is missing or unreadable gives an empty list, so callers check the size before
// indexing.
std::vector<std::string> Lines(const fs::path &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Pairs two files: the simulator's own record of the traffic, requested through Start(), and the
// window's trace, which each test switches on by setting the variable and then calling
// StartTrace().
class TraceTest : public FormTest {
protected:
    talonar::sim::Options Start() const override {
        talonar::sim::Options o{Receipt::Fiscal, 12345, 0};
        o.recordPath = record.string();
        return o;
    }
    void SetUp() override {
        // Both names stay the same for every test in the process, so leftovers go before the base
        // sets up; removing a file that is not there is no error.
        fs::remove(record);
        fs::remove(trace);
        FormTest::SetUp();
    }
    void TearDown() override {
        FormTest::TearDown();
        // The environment belongs to the whole process: left set, the variable would carry over
        // into the next test.
        unsetenv("TALONAR_TRACE");
        fs::remove(record);
        fs::remove(trace);
    }
    // The process id keeps test runs going on at the same time out of each other's files.
    const fs::path record = fs::temp_directory_path() / ("talonar-ui-record-" + std::to_string(getpid()));
    const fs::path trace = fs::temp_directory_path() / ("talonar-ui-trace-" + std::to_string(getpid()));
};

TEST_F(TraceTest, AnalysisWritesOneRecordPerCommandAsOnTheLine) {
    setenv("TALONAR_TRACE", trace.c_str(), 1);
    form->StartTrace();
    EXPECT_TRUE(TakeBoxes().isEmpty());
    Connect();
    Analyse();
    ASSERT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));

    std::vector<std::string> requests, replies;
    // One reply may be spread over several record lines, so the pieces are joined with spaces
    // under the latest request: "request A", "reply B", "reply C" give "A" and "B C". A reply
    // before the first request is dropped.
    for (const std::string &l : Lines(record)) {
        if (l.rfind("request ", 0) == 0) {
            requests.push_back(l.substr(8));
            replies.emplace_back();
        } else if (l.rfind("reply ", 0) == 0 && !replies.empty()) {
            replies.back() += (replies.back().empty() ? "" : " ") + l.substr(6);
        }
    }
    const std::vector<std::string> lines = Lines(trace);
    // These must stop the test, since the loop below indexes both lists; replies grows in step
    // with requests and needs no check of its own.
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_EQ(lines.size(), 3u * 9u);
    const char *commands[] = {"command 76 ", "command 107 ", "command 74 "};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i * 9 + 1], "port " + sim->devicePath() + " 19200");
        EXPECT_EQ(lines[i * 9 + 2], "sent " + requests[i]);
        EXPECT_EQ(lines[i * 9 + 3], "received " + replies[i]);
        // A prefix match, as the rest of the line is left open; the space ending each prefix keeps
        // 76 from matching 760.
        EXPECT_EQ(lines[i * 9 + 4].rfind(commands[i], 0), 0u) << lines[i * 9 + 4];
    }
    EXPECT_EQ(lines[2 * 9 + 5], "flags 00000400");
}

TEST_F(TraceTest, UnopenableFileIsToldAndTheWindowWorksWithout) {
    setenv("TALONAR_TRACE", "/nonexistent-dir/trace.txt", 1);
    form->StartTrace();
    EXPECT_EQ(TakeBoxes(),
              QStringList{U("Невозможно открыть файл протокола /nonexistent-dir/trace.txt: No such file or directory")});
    Connect();
    Analyse();
    EXPECT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_FALSE(fs::exists("/nonexistent-dir/trace.txt"));
}

// A FIFO nobody reads: the usual box at once, never a window that hangs.
// Should opening wait, a helper opens the reading end after a while so the
// test fails rather than hangs.
TEST_F(TraceTest, FifoWithoutReaderIsToldAtOnce) {
    ASSERT_EQ(::mkfifo(trace.c_str(), 0600), 0);
    setenv("TALONAR_TRACE", trace.c_str(), 1);
    std::atomic<bool> started{false};
    std::thread rescue([&] {
        for (int i = 0; i < 500 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Reached after 500 waits of 10 ms, about 5 s. Opening the reading end without blocking
        // returns at once and releases a writer stuck in its open.
        if (!started) ::close(::open(trace.c_str(), O_RDONLY | O_NONBLOCK));
    });
    const auto before = std::chrono::steady_clock::now();
    form->StartTrace();
    started = true;
    // The thread uses locals by reference, so it has to end before they do.
    rescue.join();
    // The limit lies below the helper's 5 s, so an open that only the helper released fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    const std::string told = "Невозможно открыть файл протокола " + trace.string() + ": No such device or address";
    EXPECT_EQ(TakeBoxes(), QStringList{U(told.c_str())});
    Connect();
    Analyse();
    EXPECT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

// Every write to a trace at the file size limit fails, as on a full disk:
// one box after the first command, none after the commands that follow,
// and the window works as without a trace.
TEST_F(TraceTest, FailedWriteIsToldOnceAndTheWindowWorksOn) {
    std::ofstream(trace.string()).flush();
    const FileAtSizeLimit full(trace);
    if (!full.Ready()) GTEST_SKIP() << "no room under the file size limit";
    setenv("TALONAR_TRACE", trace.c_str(), 1);
    form->StartTrace();
    EXPECT_TRUE(TakeBoxes().isEmpty());
    Connect();
    Analyse();
    const std::string told = "Ошибка записи в файл протокола " + trace.string() + ": File too large. "
                             "Протокол больше не пишется.";
    EXPECT_EQ(TakeBoxes(), QStringList{U(told.c_str())});
    EXPECT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));
    Analyse();
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 107, 74, 76, 107, 74}));
}

}  // namespace
}  // namespace talonar::test
