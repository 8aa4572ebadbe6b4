// The console's Ctrl+C, Ctrl+Break and close events, taken by the handler
// that the system calls on a thread of its own.
#include <windows.h>

#include <csignal>

#include "console.h"
#include "interrupt.h"

namespace talonar::cli {
namespace {

// The system ends the process once the handler of a console close, logoff
// or shutdown returns (after 5 s or more if it does not): the handler waits
// that long, so that the command on the line and its read-back finish and
// the outcome is printed and journaled; the program's own end comes first.
constexpr DWORD kSessionEndWaitMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool sessionEnds = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    if (NoteInterrupt(signal)) {
        if (sessionEnds) Sleep(kSessionEndWaitMs);
        return TRUE;
    }
    const LastWords words = TakeLastWords(signal);
    WriteText(Stream::Out, words.out);
    WriteText(Stream::Err, words.err);
    ExitProcess(static_cast<UINT>(words.exit));
}

}  // namespace

void WatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace talonar::cli
