// No heap allocation on the commanding thread while a command runs.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/file_at_size_limit.h"
#include "alloc_counter.h"
#include "link_test_util.h"
#include "pty_peer.h"

namespace talonar::link::test {
namespace {

RetData kept;
void Keep(RetData *r) { kept = *r; }

// No trace, a trace to a file, and one whose every write fails.
enum class Trace { Off, On, Failing };

class NoAllocation : public ::testing::TestWithParam<Trace> {};

// With the trace on, the record is still written without an allocation,
// and a write that fails is kept without one.
TEST_P(NoAllocation, WholeCommandAllocatesNothing) {
    const bool tracing = GetParam() == Trace::On;
    // The counter sees what this thread allocates.
    talonar::testing::StartCountingAllocations();
    std::string probe(100, 'x');
    ASSERT_EQ(talonar::testing::StopCountingAllocations(), 1);

    ResetForTesting();
    // Each test process its own file: ctest runs the two cases side by side.
    const std::string tracePath = ::testing::TempDir() + "no_alloc_trace_" + std::to_string(::getpid()) + ".txt";
    std::remove(tracePath.c_str());
    if (tracing) {
        ASSERT_TRUE(StartTrace(tracePath.c_str(), nullptr));
    }
    // A file at the size limit: every write to it fails, as on a full disk.
    std::optional<talonar::test::FileAtSizeLimit> full;
    if (GetParam() == Trace::Failing) {
        std::ofstream(tracePath).flush();
        full.emplace(tracePath);
        if (!full->Ready()) GTEST_SKIP() << "no room under the file size limit";
        ASSERT_TRUE(StartTrace(tracePath.c_str(), nullptr));
    }
    PtyPeer peer;
    ::setenv("TALONAR_COM7", peer.Path().c_str(), 1);
    ASSERT_GE(OpenPort(7, 115200), 0);
    // Each answer carries its request's SEQ and command bytes.
    const std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    std::thread registrar([&] {
        for (int i = 0; i < 3; ++i) {
            const Bytes request = peer.ReadFrame();
            if (request.size() < 4) return;
            peer.Write(AnswerFrame(request[2], request[3], "1,1,12345,5000", status));
        }
    });
    talonar::testing::StartCountingAllocations();
    for (int i = 0; i < 2; ++i) GetTransactionStatus(nullptr, Keep, 0, 1);
    ReceiptTotal(nullptr, Keep, 0, "", 'C', 12.5);
    const long allocations = talonar::testing::StopCountingAllocations();
    registrar.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(kept.ErrorFlags, 0u);
    EXPECT_EQ(TraceWriteError(), GetParam() == Trace::Failing ? EFBIG : 0);
    StopTrace();
    ResetForTesting();
    if (tracing) {
        // Three records went to the file.
        std::FILE *file = std::fopen(tracePath.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        int records = 0;
        char line[16384];
        while (std::fgets(line, sizeof line, file) != nullptr)
            if (std::strncmp(line, "time ", 5) == 0) ++records;
        std::fclose(file);
        EXPECT_EQ(records, 3);
        std::remove(tracePath.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Trace, NoAllocation, ::testing::Values(Trace::Off, Trace::On, Trace::Failing),
                         [](const auto &info) {
                             return info.param == Trace::Off  ? "TraceOff"
                                    : info.param == Trace::On ? "TraceOn"
                                                              : "TraceWriteFailing";
                         });

}  // namespace
}  // namespace talonar::link::test
