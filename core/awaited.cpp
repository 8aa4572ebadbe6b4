#include "core/awaited.h"

#include <thread>

namespace talonar::core {

void RunAwaited(const std::function<void()> &job, Awaiter &awaiter) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        job();
        finished = true;
        awaiter.WakeAwait();
    });
    // A wait that fails still lets the command end: the line is left free.
    try {
        awaiter.AwaitCommand(finished);
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
}

}  // namespace talonar::core
