// libFuzzer entry: aborts with the broken invariant.
#include <cstdio>
#include <cstdlib>

#include "fuzz/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string failure = talonar::fuzz::RunReceiver(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", failure.c_str());
        // libFuzzer records an input as a crash only when the process dies, so a broken invariant
        // must not simply return.
        std::abort();
    }
    return 0;
}
