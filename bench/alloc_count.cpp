// Heap allocations made by the commanding thread while commands run against
// the simulator. Counts by replacing malloc and its relatives; target 0.
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "alloc_counter.h"
#include "link/link.h"
#include "link/c_interface.h"
#include "sim/simulator.h"

namespace {
RetData kept;
int failures = 0;
void Keep(RetData *r) {
    kept = *r;
    if (r->ErrorFlags & LinkFailureFlags) ++failures;
}
}  // namespace

int main(int argc, char **argv) {
    using namespace talonar;
    // The counter must see this thread's allocations at all.
    testing::StartCountingAllocations();
    std::string probe(100, 'x');
    if (testing::StopCountingAllocations() != 1) {
        std::fprintf(stderr, "allocation counter does not work\n");
        return 2;
    }

    // With a file argument the commands run with the protocol trace on.
    const char *tracePath = argc > 1 ? argv[1] : nullptr;
    link::Trace trace;
    if (tracePath != nullptr) link::TheCInterface().port.SetTrace(&trace);
    if (tracePath != nullptr && !trace.Open(tracePath, nullptr)) {
        std::fprintf(stderr, "cannot open the trace file %s\n", tracePath);
        return 2;
    }

    sim::Simulator simulator({sim::Receipt::Fiscal, 12345, 5000});
    ::setenv("TALONAR_COM1", simulator.devicePath().c_str(), 1);
    if (OpenPort(1, 115200) < 0) {
        std::fprintf(stderr, "cannot open the simulator's port\n");
        return 2;
    }
    constexpr int Rounds = 4;
    int commands = 0;
    testing::StartCountingAllocations();
    for (int i = 0; i < Rounds; ++i) {
        GetTransactionStatus(nullptr, Keep, 0, 1);
        ItemInfo(nullptr, Keep, 0);
        GetRegistrarStatus(nullptr, Keep, 0, 1);
        ReceiptTotal(nullptr, Keep, 0, "", 'P', 0.01);
        commands += 4;
    }
    CancelReceipt(nullptr, Keep, 0);
    ++commands;
    const long allocations = testing::StopCountingAllocations();
    ClosePort();
    trace.Close();
    std::printf("heap allocations during %d commands%s: %ld (target 0); unanswered: %d\n", commands,
                tracePath != nullptr ? " with the trace on" : "", allocations, failures);
    return allocations == 0 && failures == 0 ? 0 : 1;
}
