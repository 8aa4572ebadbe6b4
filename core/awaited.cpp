/*
 * Runs a job on a worker thread while the caller waits, joining it before the captured locals go.
 */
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
    awaiter.AwaitCommand(finished);
    worker.join();
}

}  // namespace talonar::core
