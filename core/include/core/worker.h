// The one thread a window's commands run on while the window's own thread
// keeps answering. Started with the first command and kept until the window
// goes, so a command never waits for a thread to be made.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace talonar::core {

class Worker {
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Hands `job` to the thread (made now when there is none yet) and
    // returns at once. One job at a time: the previous one must have ended
    // (WaitIdle).
    void Post(std::function<void()> job);
    // Returns once the job posted last has ended.
    void WaitIdle();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace talonar::core
