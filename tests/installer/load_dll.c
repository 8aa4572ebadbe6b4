/* A till program as most are, 32-bit, that loads talonar_link.dll by its
 * plain name, wherever Windows' search finds it, and takes OpenPort from it.
 * Prints the path of the DLL it loaded; exit status 0 when both worked, else
 * 1 with Windows' error code.
 *   till [PORT]
 * With PORT it also opens COM<PORT> at 19200 baud and reads the transaction
 * status into a __stdcall callback, printing
 * "status command=<n> sent=<text> flags=<hex> fields=<f0>|<f1>|...";
 * exit status 1 when the port does not open or no result came. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "link.h"

static int calls = 0;
static void TALONAR_CALL OnResult(RetData *record) {
    ++calls;
    printf("status command=%ld sent=%s flags=%08lX fields=", (long)record->Command,
           record->SentData ? record->SentData : "", (unsigned long)record->ErrorFlags);
    for (int f = 0; f < record->FieldCount && f < MaxFields; ++f)
        printf("%s%s", f ? "|" : "", record->Fields[f] ? record->Fields[f] : "");
    printf("\n");
}

static int ReadStatus(HMODULE dll, int port) {
    __typeof__(OpenPort) *open = (__typeof__(open))(void (*)(void))GetProcAddress(dll, "OpenPort");
    __typeof__(ClosePort) *close = (__typeof__(close))(void (*)(void))GetProcAddress(dll, "ClosePort");
    __typeof__(GetTransactionStatus) *status =
        (__typeof__(status))(void (*)(void))GetProcAddress(dll, "GetTransactionStatus");
    if (!close || !status) {
        printf("GetProcAddress failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    if (open(port, 19200) == -1) {
        printf("COM%d does not open\n", port);
        return 1;
    }
    const int32_t ret = status(NULL, OnResult, 1, 1);
    close();
    if (ret != 0 || calls != 1) {
        printf("GetTransactionStatus returned %ld, %d results\n", (long)ret, calls);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    HMODULE dll = LoadLibraryA("talonar_link.dll");
    if (!dll) {
        printf("LoadLibraryA failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(dll, path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        printf("GetModuleFileNameA failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    if (!GetProcAddress(dll, "OpenPort")) {
        printf("GetProcAddress OpenPort failed: %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("%s\n", path);
    return argc > 1 ? ReadStatus(dll, atoi(argv[1])) : 0;
}
