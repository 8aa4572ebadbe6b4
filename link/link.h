/* Registrar link: frames, sends, receives and decodes the fiscal registrar's
 * commands over a serial port. Usable from C and C++.
 *
 * One thread, one command at a time: every command blocks its caller until
 * the answer has arrived and the line has gone quiet, or the wait ran out.
 * From the start of a command to the end of its delivery the link belongs
 * to the thread running it: a command, OpenPort or ClosePort from any other
 * thread is refused then and changes nothing. The transaction is over when
 * the result is delivered, so the callback and the posting hook may call
 * the link again on that thread (see ExecuteCommand).
 * Texts are 8-bit Windows-1251, zero-terminated. */
#ifndef TALONAR_LINK_H
#define TALONAR_LINK_H

#include <stdint.h>

#include "protocol.h"

/* Every function here, and every callback the link calls, uses the
 * platform's standard calling convention: __stdcall on Windows (the only
 * convention of 64-bit Windows), the C convention elsewhere. */
#ifdef _WIN32
#define TALONAR_CALL __stdcall
#else
#define TALONAR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The result record of one command. Text pointers point into link buffers:
 * NameText stays valid for the whole run, the others until the next command
 * starts. Copying the record does not copy the texts. The link has one
 * record: a command started from the callback overwrites the record the
 * callback was given, so take what is needed from it first. */
typedef struct RetData {
    int32_t FieldCount;       /* valid entries of Fields; 0 for an empty answer */
    int32_t Command;          /* command code sent */
    int32_t UserValue;        /* the caller's value, passed through */
    uint32_t ErrorFlags;      /* error-flag word, see the Flag constants */
    const char *NameText;     /* name of the command */
    char *SentData;           /* data text sent */
    char *AnswerText;         /* answer data text as received, before fix-ups */
    char *Fields[MaxFields];  /* comma-separated fields of the answer */
    uint8_t StatusBytes[StatusByteCount]; /* status bytes as received, bit 7 cleared */
} RetData;

/* Called once per command with the decoded record, on the thread that ran
 * the command, before ExecuteCommand returns. It may start the next command
 * (or call OpenPort or ClosePort): that runs at once, its own result
 * delivered from inside this call. */
typedef void(TALONAR_CALL *ResultCallback)(RetData *result);

/* An opaque window handle; results are posted to it when no callback is
 * registered. */
typedef void *WindowHandle;

/* Window message number under which a result is posted. */
enum { ResultMessage = 0x1099 };

/* The error-flag word. Link failures (FlagChecksumMismatch, FlagNak,
 * FlagNoAnswer) exclude each other and every status bit. */
enum {
    FlagSyntaxError = 0x00000001,
    FlagInvalidCommand = 0x00000002,
    FlagDateTimeInvalid = 0x00000004,
    FlagPrintError = 0x00000008,
    FlagArithmeticOverflow = 0x00000010,
    FlagCommandNotAllowed = 0x00000020,
    FlagRamCleared = 0x00000040,
    FlagRefundReceipt = 0x00000080,
    FlagStatus1Bit4 = 0x00000100,
    FlagNoPaper = 0x00000200,
    FlagFiscalReceiptOpen = 0x00000400,
    FlagNonFiscalReceiptOpen = 0x00000800,
    FlagStatus1Bit5 = 0x00001000,
    FlagNoFiscalMemoryModule = 0x00002000,
    FlagStatus5Bit5 = 0x00004000,
    FlagFiscalMemoryWriteError = 0x00010000,
    FlagFiscalMemoryFull = 0x00020000,
    FlagFiscalMemoryWriteForbidden = 0x00040000,
    FlagLastZReportError = 0x00080000,
    FlagFiscalMemoryLow = 0x00100000,
    FlagStatus5Bit1 = 0x00200000,
    FlagStatus5Bit3 = 0x00400000,
    FlagStatus5Bit4 = 0x00800000,
    FlagChecksumMismatch = 0x01000000,
    FlagNak = 0x02000000,
    FlagNoAnswer = 0x04000000,
    FlagGeneralError = 0x08000000,
    FlagFiscalMemoryGeneralError = 0x10000000
};

/* The bits that say the line failed (no whole answer came); every other bit
 * is the registrar's own status. */
enum { LinkFailureFlags = FlagChecksumMismatch | FlagNak | FlagNoAnswer };

/* Opens COM<port> (1 = COM1) at the given rate, 8N1, raw, for exclusive use.
 * COMn is the device named by the environment variable TALONAR_COMn when it
 * is set, else \\.\COMn on Windows and /dev/ttyS<n-1> elsewhere.
 * Returns the port handle as a number, or -1 when the port cannot be opened
 * (missing, in use, or the rate cannot be set) or when another thread is
 * running a command or opening or closing the port; then the port open
 * before stays open and nothing is changed. From inside the callback or the
 * posting hook it opens as from outside. */
int32_t TALONAR_CALL OpenPort(int32_t port, uint32_t baud);

/* Closes the port. Commands are refused until the next OpenPort. Does
 * nothing while another thread is running a command or opening or closing
 * the port. From inside the callback or the posting hook it closes, and the
 * command being delivered is not affected. */
void TALONAR_CALL ClosePort(void);

/* Runs one command. With no window the callback is registered (null removes
 * the registration). The result goes to the registered callback, or is posted
 * to the window. Returns 0 when the command ran (its outcome is in the
 * delivered record), -1 when it was refused: another thread is running a
 * command (its delivery included) or opening or closing the port, no port
 * has been opened, the port was closed, the code is outside 32..119, or the
 * data text is longer than MaxDataText characters. Nothing is sent then, and
 * the registered callback is kept.
 * Called from inside the callback or the posting hook, on the thread that
 * delivers, the command runs: the earlier one is over. Its result is
 * delivered before this call returns, from inside the delivery that called
 * it, and so on for a chain of commands. */
int32_t TALONAR_CALL ExecuteCommand(WindowHandle window, ResultCallback callback,
                                    int32_t userValue, int32_t command, const char *data);

/* Name of a command code; never null, never empty. */
const char *TALONAR_CALL CommandName(int32_t code);

/* Posting hook: where a result goes when no callback is registered, as
 * message ResultMessage with the command code as wParam and the address of
 * the record as lParam. With no hook installed, Windows posts it to the
 * window with PostMessageA (nothing is posted for a null window); elsewhere
 * it goes nowhere. A null hook goes back to that. The hook is called on the
 * thread that ran the command, before ExecuteCommand returns, and may call
 * the link again as the callback may. */
typedef void(TALONAR_CALL *PostMessageHook)(WindowHandle window, uint32_t message,
                                            uintptr_t wParam, intptr_t lParam);
void TALONAR_CALL SetPostMessageHook(PostMessageHook hook);

/* The commands the utility uses. Each takes ExecuteCommand's window,
 * callback and user value, builds the command's data text and returns
 * ExecuteCommand's result. */

/* 39: closes the open service (non-fiscal) receipt; no data. */
int32_t TALONAR_CALL CloseNonFiscalReceipt(WindowHandle window, ResultCallback callback,
                                           int32_t userValue);
/* 53: pays `amount` (rubles, written with two decimals and a point whatever
 * the locale) by `paymentLetter` ('P' cash, 'C' cheque, 'N' credit, 'D'
 * card; 0 is cash), after `text` (null: empty) and a tab. -1, nothing sent,
 * when the data would be longer than MaxDataText or `amount` is no number. */
int32_t TALONAR_CALL ReceiptTotal(WindowHandle window, ResultCallback callback,
                                  int32_t userValue, const char *text, char paymentLetter,
                                  double amount);
/* 56: closes the fiscal or refund receipt; no data. */
int32_t TALONAR_CALL CloseFiscalReceipt(WindowHandle window, ResultCallback callback,
                                        int32_t userValue);
/* 57: annuls the open fiscal or refund receipt; no data. */
int32_t TALONAR_CALL CancelReceipt(WindowHandle window, ResultCallback callback,
                                   int32_t userValue);
/* 74: the registrar's status; `flag` non-zero asks for the full one ("X"),
 * zero for the short one ("W"). The receipt bits are in the flags. */
int32_t TALONAR_CALL GetRegistrarStatus(WindowHandle window, ResultCallback callback,
                                        int32_t userValue, int32_t flag);
/* 76: the fiscal transaction's status; `flag` non-zero asks for all of it
 * ("T": open, number, accumulated and paid amounts in kopecks), zero for
 * the registrar's default (no data). */
int32_t TALONAR_CALL GetTransactionStatus(WindowHandle window, ResultCallback callback,
                                          int32_t userValue, int32_t flag);
/* 107: item information ("F"), which the analysis asks between the two
 * statuses. */
int32_t TALONAR_CALL ItemInfo(WindowHandle window, ResultCallback callback, int32_t userValue);

#ifdef __cplusplus
}
#endif

#endif
