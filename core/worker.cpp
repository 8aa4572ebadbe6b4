/*
 * Runs posted jobs one after another on a single thread that the first Post starts and the
 * destructor joins, with one mutex and condition variable serving both sides.
 */
#include "core/worker.h"

#include <utility>

namespace talonar::core {

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Worker::Post(std::function<void()> job) {
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        busy_ = true;
    }
    changed_.notify_all();
}

void Worker::WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
}

void Worker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || job_; });
        if (!job_) return;  // quit with nothing left to run
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        job();  // the gate's job catches what its command throws
        lock.lock();
        // Cleared only once the job has returned, so after WaitIdle the locals that Gate::Await
        // lent the job by reference are no longer in use.
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace talonar::core
