// No heap allocation on the commanding thread while a command runs.
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "alloc_counter.h"
#include "link_test_util.h"
#include "pty_peer.h"

namespace talonar::link::test {
namespace {

RetData kept;
void Keep(RetData *r) { kept = *r; }

TEST(NoAllocation, WholeCommandAllocatesNothing) {
    // The counter sees what this thread allocates.
    talonar::testing::StartCountingAllocations();
    std::string probe(100, 'x');
    ASSERT_EQ(talonar::testing::StopCountingAllocations(), 1);

    ResetForTesting();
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
    ResetForTesting();
}

}  // namespace
}  // namespace talonar::link::test
