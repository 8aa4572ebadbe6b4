// Time for the link's waits, on a clock that never jumps.
#pragma once

#include <chrono>
#include <cstdint>

namespace talonar::link {

// Milliseconds since an arbitrary start.
inline std::uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace talonar::link
