// No heap allocation on the commanding thread while a command runs.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "alloc_counter.h"
#include "link/service.h"
#include "link_test_util.h"
#include "pty_peer.h"

namespace talonar::link::test {
namespace {

RetData kept;
void Keep(RetData *r) { kept = *r; }

class NoAllocation : public ::testing::TestWithParam<bool> {};

// With the trace on, the record is still written without an allocation.
TEST_P(NoAllocation, WholeCommandAllocatesNothing) {
    const bool tracing = GetParam();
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
    PtyPeer peer;
    ::setenv("TALONAR_COM7", peer.Path().c_str(), 1);
    ASSERT_GE(OpenPort(7, 115200), 0);
    const Bytes answer = AnswerFrame(76, "1,1,12345,5000");
    std::thread registrar([&] {
        for (int i = 0; i < 3; ++i) {
            peer.ReadFrame();
            peer.Write(answer);
        }
    });
    talonar::testing::StartCountingAllocations();
    for (int i = 0; i < 2; ++i) GetTransactionStatus(nullptr, Keep, 0, 1);
    ReceiptTotal(nullptr, Keep, 0, "", 'C', 12.5);
    const long allocations = talonar::testing::StopCountingAllocations();
    registrar.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(kept.ErrorFlags, 0u);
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

INSTANTIATE_TEST_SUITE_P(Trace, NoAllocation, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "TraceOn" : "TraceOff"; });

}  // namespace
}  // namespace talonar::link::test
