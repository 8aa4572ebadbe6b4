// POSIX: SIGTERM, SIGINT and SIGHUP (the session went away) reach the event
// loop through a pipe.
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "Unit1.h"

#include "terminate.h"

namespace talonar::app {
namespace {

// Read end, then write end; global because a signal handler receives no user pointer.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where write is allowed but Qt calls are not, so closing the window is
// left to the notifier.
void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

void CloseOnTerminate(TForm1 *window) {
    if (::pipe(gSignalPipe) != 0) return;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], &byte, 1);
        window->CloseForTheSystem();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace talonar::app
