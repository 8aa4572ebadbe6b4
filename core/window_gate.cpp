#include "core/window_gate.h"

#include <cstdio>
#include <exception>

namespace talonar::core {

Gate::Gate(WindowSystem &system, std::function<void()> stop) : system_(system), stop_(std::move(stop)) {}

bool Gate::MayClose(Closer closer) {
    // Free: the window goes now. (A session end the system then calls off
    // leaves it as it was, boxes and all.)
    if (!handling_) return true;
    if (closer == Closer::System) terminating_ = true;
    closeRequested_ = true;
    if (stop_) stop_();
    // A box the event waits on would hold the close until someone presses
    // OK: for the system it goes, and no other box comes.
    if (terminating_) system_.DismissBox();
    return false;
}

void Gate::Tell(BoxKind kind, const std::string &text) {
    if (terminating_) {
        std::fprintf(stderr, "talonar: %s\n", text.c_str());
        return;
    }
    system_.ShowBox(kind, text);
}

void Gate::Await(const std::function<void()> &job) {
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    worker_.Post([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        system_.Wake();
    });
    struct Awaiting {
        bool &flag;
        explicit Awaiting(bool &f) : flag(f) { flag = true; }
        ~Awaiting() { flag = false; }
    };
    try {
        Awaiting awaiting(awaiting_);
        system_.PumpUntil(finished);
    } catch (...) {
        // A wait that fails still lets the command end: the line is left free.
        worker_.WaitIdle();
        throw;
    }
    worker_.WaitIdle();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace talonar::core
