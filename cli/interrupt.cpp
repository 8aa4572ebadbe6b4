/*
 * Holds the first signal's number in an atomic and the text for a second one under a mutex, shared
 * by the command and the platform's watcher.
 */
#include "interrupt.h"

#include <atomic>
#include <mutex>

namespace talonar::cli {
namespace {

std::atomic<int> gFirst{0};
std::mutex gWordsHeld;
LastWords gWords{{}, {}, 0};

}  // namespace

int InterruptSignal() { return gFirst.load(); }

bool NoteInterrupt(int signal) {
    int none = 0;
    // Succeeds only from 0: SIGTERM (15) after SIGINT (2) leaves 2.
    return gFirst.compare_exchange_strong(none, signal);
}

void SetLastWords(const std::string &out, const std::string &err, int exit) {
    std::lock_guard<std::mutex> held(gWordsHeld);
    gWords = {out, err, exit};
}

LastWords TakeLastWords(int signal) {
    // Never released: the caller ends the program.
    gWordsHeld.lock();
    LastWords words = gWords;
    if (words.exit == 0) words.exit = InterruptedExit(signal);
    return words;
}

}  // namespace talonar::cli
