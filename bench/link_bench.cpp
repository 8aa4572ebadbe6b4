// The link against its physical floors, measured side by side in one run:
// receiver + decoding against a loop that only sums the bytes, a command
// round trip against the wire time plus the quiet gap, and the processor
// time a command spends waiting out a silent line.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "link/link_internal.h"
#include "tests/support/link_state.h"
#include "sim/simulator.h"

namespace {

using namespace talonar;

// The typical answer: command 76 "T" with an open fiscal receipt.
std::vector<std::uint8_t> TypicalAnswer() {
    return sim::BuildAnswerFrame(1, 76, "1,1,12345,5000", {0x80, 0x80, 0x88, 0x80, 0x80, 0x80});
}

void BM_ReceiveAndDecode(benchmark::State &st) {
    const std::vector<std::uint8_t> frame = TypicalAnswer();
    link::ResetForTesting();
    for (auto _ : st) {
        link::PrepareCommand(nullptr, 0, 76, "T");
        for (std::uint8_t b : frame) link::FeedByte(b);
        link::DecodeAnswer();
        benchmark::DoNotOptimize(link::State.Result);
    }
    if (link::State.Result.ErrorFlags != FlagFiscalReceiptOpen || link::State.Result.FieldCount != 4)
        st.SkipWithError("typical answer not decoded");
    st.SetItemsProcessed(st.iterations());
    link::ResetForTesting();
}
BENCHMARK(BM_ReceiveAndDecode);

// Floor: touch each byte of the same answer once and sum it.
void BM_SumFloor(benchmark::State &st) {
    const std::vector<std::uint8_t> frame = TypicalAnswer();
    for (auto _ : st) {
        benchmark::DoNotOptimize(frame.data());
        unsigned sum = 0;
        for (std::uint8_t b : frame) sum += b;
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_SumFloor);

RetData kept;
void Keep(RetData *r) { kept = *r; }

double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One GetTransactionStatus against the simulator over a pseudo-terminal at
// 115200 baud. Floor: request and answer bytes at 10 bits each, plus the
// 100 ms the line must stay quiet after the answer.
void BM_RoundTrip(benchmark::State &st) {
    link::ResetForTesting();
    sim::Simulator simulator({sim::Receipt::Fiscal, 12345, 5000});
    ::setenv("TALONAR_COM1", simulator.devicePath().c_str(), 1);
    if (OpenPort(1, 115200) < 0) {
        st.SkipWithError("cannot open the simulator's port");
        return;
    }
    double floorSeconds = 0;
    for (auto _ : st) {
        GetTransactionStatus(nullptr, Keep, 0, 1);
        const std::size_t request = std::strlen(kept.SentData) + 10;
        const std::size_t answer = std::strlen(kept.AnswerText) + 17;
        floorSeconds = static_cast<double>(request + answer) * 10.0 / 115200.0 + 0.100;
    }
    if (kept.ErrorFlags & LinkFailureFlags)
        st.SkipWithError("command not answered");
    ClosePort();
    link::ResetForTesting();
    st.counters["floor_ms"] = floorSeconds * 1e3;
}
BENCHMARK(BM_RoundTrip)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

// A command to a silent registrar waits out its fifty empty reads (about
// 5 s); the thread must sleep in the system meanwhile.
void BM_SilentWaitCpu(benchmark::State &st) {
    link::ResetForTesting();
    sim::Simulator simulator;
    sim::FaultRule silence;
    silence.kind = sim::FaultKind::Silence;
    simulator.addFault(silence);
    ::setenv("TALONAR_COM1", simulator.devicePath().c_str(), 1);
    if (OpenPort(1, 115200) < 0) {
        st.SkipWithError("cannot open the simulator's port");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : st) {
        const double cpu0 = ThreadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        GetTransactionStatus(nullptr, Keep, 0, 1);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpu += ThreadCpuSeconds() - cpu0;
    }
    if (kept.ErrorFlags != FlagNoAnswer) st.SkipWithError("the wait did not end in no answer");
    ClosePort();
    link::ResetForTesting();
    st.counters["wall_s"] = wall / static_cast<double>(st.iterations());
    st.counters["cpu_ms"] = cpu * 1e3 / static_cast<double>(st.iterations());
    st.counters["cpu_pct"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_SilentWaitCpu)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps the figures of each run for the ratios printed at the end.
class Collecting : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            Figures &f = figures[r.benchmark_name()];
            f.realSeconds = r.GetAdjustedRealTime() /
                            benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const auto &[name, counter] : r.counters) f.counters[name] = counter.value;
        }
    }
    struct Figures {
        double realSeconds = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figures> figures;

    const Figures *Find(const std::string &prefix) const {
        for (const auto &[name, f] : figures)
            if (name.rfind(prefix, 0) == 0) return &f;
        return nullptr;
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collecting reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSummary\n");
    const auto *decode = reporter.Find("BM_ReceiveAndDecode");
    const auto *floor = reporter.Find("BM_SumFloor");
    if (decode && floor) {
        std::printf("  receive+decode: %.0f answers/s; summing floor: %.0f answers/s; "
                    "floor is %.1fx faster\n",
                    1.0 / decode->realSeconds, 1.0 / floor->realSeconds,
                    decode->realSeconds / floor->realSeconds);
    }
    if (const auto *rt = reporter.Find("BM_RoundTrip")) {
        // A pty hands bytes over at once instead of at 115200 baud, so what
        // it measures beyond the quiet gap is the overhead itself.
        const double ms = rt->realSeconds * 1e3, floorMs = rt->counters.at("floor_ms");
        const double gapMs = 100.0, wireMs = floorMs - gapMs;
        std::printf("  round trip: %.2f ms; floor on a real line: %.2f ms wire + %.0f ms quiet gap "
                    "= %.2f ms (ratio %.3f)\n",
                    ms, wireMs, gapMs, floorMs, ms / floorMs);
        std::printf("  round-trip overhead (pty, no wire time): %.2f ms (target < 2 ms)\n",
                    ms - gapMs);
    }
    if (const auto *w = reporter.Find("BM_SilentWaitCpu")) {
        std::printf("  silent wait: %.2f s wall, %.2f ms processor time, %.3f %% "
                    "(target < 1 %%)\n",
                    w->counters.at("wall_s"), w->counters.at("cpu_ms"), w->counters.at("cpu_pct"));
    }
    return 0;
}
