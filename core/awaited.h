// How a window waits for a command without ceasing to answer: the command
// runs on a worker thread while the window's thread takes the system's
// messages (paint, move, the window manager, the accessibility bus, the
// system's hang check) and no input, until the command has ended. The link
// stays a blocking call; only its caller's thread changes.
#pragma once

#include <atomic>
#include <functional>

namespace talonar::core {

// The window's side of a wait.
class Awaiter {
public:
    virtual ~Awaiter() = default;
    // On the window's thread: returns once `finished` is true, handling the
    // window's messages but no input meanwhile, at least every 100 ms.
    virtual void AwaitCommand(const std::atomic<bool> &finished) = 0;
    // On the worker: `finished` has turned true; wakes the wait at once.
    virtual void WakeAwait() = 0;
};

// Runs `job` on a worker thread and awaits its end through `awaiter`.
void RunAwaited(const std::function<void()> &job, Awaiter &awaiter);

}  // namespace talonar::core
