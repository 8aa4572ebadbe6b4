/* A till program of the older kind: no import library, talonar_link.dll
 * loaded with LoadLibrary and each function taken with GetProcAddress by its
 * plain name, the record read by fixed byte offsets as such a program
 * declares it. Against a registrar on COM<port> (tests/wine gives it the
 * simulator with a fiscal receipt open) it reads the totals three ways, to a
 * window's message, to the posting hook and to a __stdcall callback, then
 * pays once by card:
 *   dll_loader PORT AMOUNT
 * Prints "totals flags=<hex> status=<hex> ..." for the callback's totals
 * and "payment flags=<hex> fields=<f0>|<f1>|..." for the payment's answer. Exit status 0 when every check holds; each failure is printed. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "check.h"
#include "link.h"

/* Where such a program finds each field of the record. */
#if UINTPTR_MAX == UINT32_MAX
enum { AtSentData = 20, AtFields = 28, AtStatusBytes = 108 };
#else
enum { AtSentData = 24, AtFields = 40, AtStatusBytes = 200 };
#endif
enum { AtFieldCount = 0, AtCommand = 4, AtUserValue = 8, AtErrorFlags = 12 };
_Static_assert(offsetof(RetData, FieldCount) == AtFieldCount, "FieldCount");
_Static_assert(offsetof(RetData, Command) == AtCommand, "Command");
_Static_assert(offsetof(RetData, UserValue) == AtUserValue, "UserValue");
_Static_assert(offsetof(RetData, ErrorFlags) == AtErrorFlags, "ErrorFlags");
_Static_assert(offsetof(RetData, SentData) == AtSentData, "SentData");
_Static_assert(offsetof(RetData, Fields) == AtFields, "Fields");
_Static_assert(offsetof(RetData, StatusBytes) == AtStatusBytes, "StatusBytes");


static int32_t At32(const void *record, size_t at) {
    int32_t v;
    memcpy(&v, (const char *)record + at, sizeof v);
    return v;
}
static const char *AtText(const void *record, size_t at) {
    const char *p;
    memcpy(&p, (const char *)record + at, sizeof p);
    return p;
}
static const char *Field(const void *record, int i) { return AtText(record, AtFields + (size_t)i * sizeof(char *)); }

/* The functions, each of the header's type, found by plain name. */
static __typeof__(OpenPort) *pOpenPort;
static __typeof__(ClosePort) *pClosePort;
static __typeof__(GetTransactionStatus) *pGetTransactionStatus;
static __typeof__(ReceiptTotal) *pReceiptTotal;
static __typeof__(SetPostMessageHook) *pSetPostMessageHook;

static FARPROC Take(HMODULE dll, const char *name) {
    FARPROC f = GetProcAddress(dll, name);
    if (f == NULL) {
        printf("no function %s in talonar_link.dll\n", name);
        exit(1);
    }
    return f;
}

/* A 32-bit caller and the DLL must agree on who pops the arguments: the
 * stack pointer is the same after each call as before it. */
#if defined(__i386__)
#define STACK_POINTER(sp) __asm__ volatile("movl %%esp, %0" : "=r"(sp))
#else
#define STACK_POINTER(sp) ((sp) = 0)
#endif

/* The totals the simulator starts with: 85.95 accumulated, 12.50 paid. */
static void CheckTotals(const void *record, int32_t userValue) {
    CHECK(At32(record, AtCommand) == 76);
    CHECK(At32(record, AtUserValue) == userValue);
    CHECK(((uint32_t)At32(record, AtErrorFlags) & LinkFailureFlags) == 0);
    CHECK(strcmp(AtText(record, AtSentData), "T") == 0);
    CHECK(At32(record, AtFieldCount) == 4);
    if (At32(record, AtFieldCount) == 4) {
        CHECK(strcmp(Field(record, 2), "8595") == 0);
        CHECK(strcmp(Field(record, 3), "1250") == 0);
    }
}

static void PrintStatus(const char *what, const void *record) {
    printf("%s flags=%08X status=", what, (unsigned)At32(record, AtErrorFlags));
    for (int i = 0; i < StatusByteCount; ++i)
        printf("%s%02X", i ? " " : "", ((const unsigned char *)record)[AtStatusBytes + i]);
    printf("\n");
}

static int posted = 0;
static void *postedRecord = NULL;
static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ResultMessage) {
        ++posted;
        CHECK(wParam == 76);
        postedRecord = (void *)lParam;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static int hooked = 0;
static void TALONAR_CALL Hook(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    ++hooked;
    CHECK(window == (WindowHandle)0x1234);
    CHECK(message == ResultMessage);
    CHECK(wParam == 76);
    CheckTotals((const void *)lParam, 22);
}

static int calls = 0;
static unsigned char lastRecord[sizeof(RetData)];
static void TALONAR_CALL OnResult(RetData *record) {
    ++calls;
    memcpy(lastRecord, record, sizeof lastRecord);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        printf("usage: dll_loader PORT AMOUNT\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA("talonar_link.dll");
    if (dll == NULL) {
        printf("talonar_link.dll does not load: error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    pOpenPort = (__typeof__(pOpenPort))(void (*)(void))Take(dll, "OpenPort");
    pClosePort = (__typeof__(pClosePort))(void (*)(void))Take(dll, "ClosePort");
    pGetTransactionStatus = (__typeof__(pGetTransactionStatus))(void (*)(void))Take(dll, "GetTransactionStatus");
    pReceiptTotal = (__typeof__(pReceiptTotal))(void (*)(void))Take(dll, "ReceiptTotal");
    pSetPostMessageHook = (__typeof__(pSetPostMessageHook))(void (*)(void))Take(dll, "SetPostMessageHook");

    uintptr_t before, after;
    STACK_POINTER(before);
    const int32_t handle = pOpenPort(atoi(argv[1]), 19200);
    STACK_POINTER(after);
    CHECK(before == after);
    if (handle == -1) {
        printf("COM%s does not open\n", argv[1]);
        return 1;
    }

    /* No callback registered yet: the result is posted to the window. */
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "TillWindow";
    CHECK(RegisterClassA(&windowClass) != 0);
    HWND window = CreateWindowExA(0, "TillWindow", "till", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    CHECK(window != NULL);
    CHECK(pGetTransactionStatus(window, NULL, 21, 1) == 0);
    for (int waited = 0; posted == 0 && waited < 5000; waited += 10) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (posted == 0) Sleep(10);
    }
    CHECK(posted == 1);
    if (postedRecord != NULL) CheckTotals(postedRecord, 21);

    /* The hook takes the place of the posting, for any window handle. */
    pSetPostMessageHook(Hook);
    CHECK(pGetTransactionStatus((WindowHandle)0x1234, NULL, 22, 1) == 0);
    CHECK(hooked == 1);
    pSetPostMessageHook(NULL);

    STACK_POINTER(before);
    const int32_t ret = pGetTransactionStatus(NULL, OnResult, 23, 1);
    STACK_POINTER(after);
    CHECK(before == after);
    CHECK(ret == 0);
    CHECK(calls == 1);
    CheckTotals(lastRecord, 23);
    PrintStatus("totals", lastRecord);

    STACK_POINTER(before);
    CHECK(pReceiptTotal(NULL, OnResult, 24, "", 'C', strtod(argv[2], NULL)) == 0);
    STACK_POINTER(after);
    CHECK(before == after);
    CHECK(calls == 2);
    CHECK(At32(lastRecord, AtCommand) == 53);
    CHECK(At32(lastRecord, AtUserValue) == 24);
    printf("payment flags=%08X fields=", (unsigned)At32(lastRecord, AtErrorFlags));
    for (int f = 0; f < At32(lastRecord, AtFieldCount) && f < MaxFields; ++f)
        printf("%s%s", f ? "|" : "", Field(lastRecord, f));
    printf("\n");

    pClosePort();
    DestroyWindow(window);
    FreeLibrary(dll);
    if (failures == 0) printf("dll_loader: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
