// Ctrl+C, termination and a dropped session (SIGHUP) while a command waits. The first such signal is
// only noted: the command that is on the line finishes (a payment with its
// read-back), nothing more is sent, the outcome is printed and the program
// exits with 128 + the signal's number. A second one ends the program at
// once, after printing the last words set for that moment.
#pragma once

#include <string>

namespace talonar::cli {

// Starts watching; call before any other thread starts.
void WatchInterrupts();

// The first signal's number, 0 while none came.
int InterruptSignal();

// What a second signal prints (to standard output and standard error)
// before the program ends with `exit`.
void SetLastWords(const std::string &out, const std::string &err, int exit);

// The exit status of a program ended by `signal`.
inline int InterruptedExit(int signal) { return 128 + signal; }

// For the platform's watcher: notes `signal`; true when it was the first.
bool NoteInterrupt(int signal);
struct LastWords {
    std::string out, err;
    int exit;
};
// For the platform's watcher, on a second signal: what to print and the
// exit status (the last words set, with 128 + `signal` when they set none).
// Held until the program has ended, so nothing changes them meanwhile.
LastWords TakeLastWords(int signal);

}  // namespace talonar::cli
