// The console's Ctrl+C, Ctrl+Break and close events, taken by the handler
// that the system calls on a thread of its own.
#include <windows.h>

#include <csignal>

#include "cli/interrupt.h"

namespace talonar::cli {
namespace {

void WriteAll(DWORD stream, const std::string &text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    if (NoteInterrupt(signal)) return TRUE;
    const LastWords words = TakeLastWords(signal);
    WriteAll(STD_OUTPUT_HANDLE, words.out);
    WriteAll(STD_ERROR_HANDLE, words.err);
    ExitProcess(static_cast<UINT>(words.exit));
}

}  // namespace

void WatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace talonar::cli
