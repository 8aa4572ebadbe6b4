/* A C program of a till's kind using talonar_link.dll through link.h and the
 * import library: names, the refusal before any open, and a command after a
 * failed open delivered to a __stdcall callback. Exit status 0 when all
 * holds; each failure is printed. */
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "link.h"

static int calls = 0;
static RetData last;

static void TALONAR_CALL OnResult(RetData *result) {
    ++calls;
    last = *result;
}

int main(void) {
    /* "Аннулировать чек" in Windows-1251. */
    static const char cancelName[] = "\xC0\xED\xED\xF3\xEB\xE8\xF0\xEE\xE2\xE0\xF2\xFC \xF7\xE5\xEA";

    CHECK(strcmp(CommandName(57), cancelName) == 0);
    CHECK(CommandName(1000) != NULL && CommandName(1000)[0] != '\0');

    CHECK(GetRegistrarStatus(NULL, OnResult, 0, 1) == -1); /* never opened */
    CHECK(calls == 0);

    CHECK(OpenPort(200, 19200) == -1); /* no such port */
    CHECK(ReceiptTotal(NULL, OnResult, 42, "", 'C', 12.5) == -1); /* no port open: refused */
    CHECK(calls == 0);

    SetPostMessageHook(NULL);
    ClosePort();
    CHECK(CancelReceipt(NULL, OnResult, 0) == -1); /* closed */

    if (failures == 0) printf("dll_client: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
