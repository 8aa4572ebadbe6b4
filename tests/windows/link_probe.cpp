// link_probe: a till's program in miniature, for the exchanges over a line
// under Wine. Opens a port through talonar_link.dll, runs the commands named
// on its command line through the link's wrappers and prints one line per
// command with what the callback got and how long the command took.
//   link_probe PORT BAUD STEP...
// STEP: CloseNonFiscalReceipt | CloseFiscalReceipt | CancelReceipt | ItemInfo
//       | GetRegistrarStatus:FLAG | GetTransactionStatus:FLAG
//       | ReceiptTotal:LETTER:AMOUNT
// Output: "open <result>", then per step
//   "<step> ret=<r> ms=<elapsed> command=<c> flags=<hex> fields=<n> <f0>|<f1>|..."
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/link.h"

namespace {

RetData gLast;
int gCalls = 0;

void TALONAR_CALL OnResult(RetData *r) {
    gLast = *r;
    ++gCalls;
}

int Run(const std::string &step) {
    const auto colon = step.find(':');
    const std::string name = step.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (name == "CloseNonFiscalReceipt") return CloseNonFiscalReceipt(nullptr, OnResult, 0);
    if (name == "CloseFiscalReceipt") return CloseFiscalReceipt(nullptr, OnResult, 0);
    if (name == "CancelReceipt") return CancelReceipt(nullptr, OnResult, 0);
    if (name == "ItemInfo") return ItemInfo(nullptr, OnResult, 0);
    if (name == "GetRegistrarStatus") return GetRegistrarStatus(nullptr, OnResult, 0, std::atoi(arg.c_str()));
    if (name == "GetTransactionStatus")
        return GetTransactionStatus(nullptr, OnResult, 0, std::atoi(arg.c_str()));
    if (name == "ReceiptTotal" && arg.size() >= 3 && arg[1] == ':')
        return ReceiptTotal(nullptr, OnResult, 0, "", arg[0], std::strtod(arg.c_str() + 2, nullptr));
    std::fprintf(stderr, "link_probe: unknown step %s\n", step.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: link_probe PORT BAUD STEP...\n");
        return 2;
    }
    const int opened = OpenPort(std::atoi(argv[1]), static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    std::printf("open %d\n", opened == -1 ? -1 : 0);
    for (int i = 3; i < argc; ++i) {
        const int callsBefore = gCalls;
        const auto start = std::chrono::steady_clock::now();
        const int ret = Run(argv[i]);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s ret=%d ms=%.3f", argv[i], ret, ms);
        if (gCalls != callsBefore) {
            std::printf(" command=%d flags=%08X fields=%d ", static_cast<int>(gLast.Command),
                        static_cast<unsigned>(gLast.ErrorFlags), static_cast<int>(gLast.FieldCount));
            for (int f = 0; f < gLast.FieldCount; ++f)
                std::printf("%s%s", f ? "|" : "", gLast.Fields[f]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    ClosePort();
    return 0;
}
