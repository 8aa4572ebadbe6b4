// How every window runs the workflow's commands: one operator event at a
// time, the operator's input dropped while a command waits, the window's
// other messages handled meanwhile, a close asked for during a command
// deferred until its outcome is shown, and no box once the system closes
// the window. The windows differ only in the toolkit calls of WindowSystem.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "core/event_guard.h"
#include "core/worker.h"

namespace talonar::core {

enum class BoxKind {
    Plain,    // the text, one OK button, no icon
    Error,    // the stop icon: what did not convert, what escaped an event
    Warning,  // the warning icon
};

// What only a window's toolkit can do.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // On the window's thread: returns once `finished` is true, handling the
    // window's messages meanwhile (paint, move, the window manager, the
    // accessibility bus, the system's hang check), at least every 100 ms.
    // The operator's input is dropped meanwhile: Gate::DropsInput.
    virtual void PumpUntil(const std::atomic<bool> &finished) = 0;
    // On the worker: `finished` has turned true; wakes PumpUntil at once.
    virtual void Wake() = 0;
    // Closes the window now.
    virtual void CloseWindow() = 0;
    // Closes the box on show, if any, as its OK button would.
    virtual void DismissBox() = 0;
    // The modal box with the window's caption; returns once it is closed.
    virtual void ShowBox(BoxKind kind, const std::string &text) = 0;
    // The wait cursor while a command blocks the window.
    virtual void SetBusy(bool busy) = 0;
};

class Gate {
public:
    // `stop` tells the workflow that the window is going: the command that
    // waits finishes, and nothing more is sent.
    Gate(WindowSystem &system, std::function<void()> stop);
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;

    // Who asks the window to close.
    enum class Closer {
        Operator,  // the close button, the system's close key, "Закрыть"
        System,    // a signal, the session ending: nobody is there to read a box
    };

    // An operator's event (a click, a change of tab): run now, unless one
    // runs already, and then dropped, so commands never overlap. Whatever
    // escapes it is shown in the error box. A close asked for meanwhile
    // follows once it has ended.
    template <typename Handler>
    void Event(Handler &&handler) {
        if (handling_) return;
        handling_ = true;
        Guarded(std::forward<Handler>(handler));
        handling_ = false;
        if (closeRequested_) system_.CloseWindow();
    }
    // An event that runs whatever runs (the first activation, the start of
    // the trace): only its escapes are caught.
    template <typename Handler>
    void Guarded(Handler &&handler) noexcept {
        GuardEvent(std::forward<Handler>(handler), [this](const char *text) { Tell(BoxKind::Error, text); });
    }

    // The window is asked to close. True: it may close now. False: an event
    // runs; its command finishes, its outcome is shown (not to the system),
    // then the window closes (CloseWindow).
    bool MayClose(Closer closer);

    // Shows a box, or once the system closes the window writes the text to
    // standard error, where the journal and the trace keep company.
    void Tell(BoxKind kind, const std::string &text);

    // Runs `job` on the worker and returns once it has ended, the window
    // answering meanwhile. Rethrows what the job or the wait threw.
    void Await(const std::function<void()> &job);
    // True while a command waits: the operator's input is dropped, not
    // queued, so a press made while the line was busy does nothing later.
    bool DropsInput() const { return awaiting_; }

private:
    WindowSystem &system_;
    std::function<void()> stop_;
    Worker worker_;
    bool handling_ = false;
    bool awaiting_ = false;
    bool closeRequested_ = false;
    bool terminating_ = false;
};

}  // namespace talonar::core
