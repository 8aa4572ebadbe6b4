// Signals are taken by one thread of their own (sigwait), never by a
// handler, so the rest of the program runs as if nothing came.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "interrupt.h"

namespace talonar::cli {
namespace {

void WriteAll(int fd, const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void WatchInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A session that drops (SSH, a closed terminal) ends like SIGTERM: the
    // command on the line finishes and its outcome is journaled.
    sigaddset(&set, SIGHUP);
    // Blocked here, the signals stay blocked in every thread started later.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || NoteInterrupt(signal)) continue;
            const LastWords words = TakeLastWords(signal);
            WriteAll(STDOUT_FILENO, words.out);
            WriteAll(STDERR_FILENO, words.err);
            ::_exit(words.exit);
        }
    }).detach();
}

}  // namespace talonar::cli
