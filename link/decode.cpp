// Decoding of a finished wait into the result record.
#include <cstring>

#include "link/command_codes.h"
#include "link/link_internal.h"

namespace talonar::link {
namespace {

struct StatusBit {
    std::uint8_t byte;
    std::uint8_t mask;
    std::uint32_t flag;
};

// Bit 7 of a status byte carries no status.
constexpr std::uint8_t StatusValueBits = 0x7F;

// The date and time answer (code 62) has its comma at this index.
constexpr std::size_t DateTimeCommaIndex = 8;
// The diagnostic answer (code 90) separates its first fields by blanks.
constexpr std::size_t DiagnosticBlankSpan = 20;

constexpr StatusBit StatusMap[] = {
    {0, 0x01, FlagSyntaxError},
    {0, 0x02, FlagInvalidCommand},
    {0, 0x04, FlagDateTimeInvalid},
    {0, 0x10, FlagPrintError},
    {0, 0x20, FlagGeneralError},
    {1, 0x01, FlagArithmeticOverflow},
    {1, 0x02, FlagCommandNotAllowed},
    {1, 0x04, FlagRamCleared},
    {1, 0x08, FlagRefundReceipt},
    {1, 0x10, FlagStatus1Bit4},
    {1, 0x20, FlagStatus1Bit5},
    {2, 0x01, FlagNoPaper},
    {2, 0x08, FlagFiscalReceiptOpen},
    {2, 0x20, FlagNonFiscalReceiptOpen},
    {4, 0x01, FlagFiscalMemoryWriteError},
    {4, 0x04, FlagNoFiscalMemoryModule},
    {4, 0x08, FlagFiscalMemoryLow},
    {4, 0x10, FlagFiscalMemoryFull},
    {4, 0x20, FlagFiscalMemoryGeneralError},
    {5, 0x01, FlagFiscalMemoryWriteForbidden},
    {5, 0x02, FlagStatus5Bit1},
    {5, 0x04, FlagLastZReportError},
    {5, 0x08, FlagStatus5Bit3},
    {5, 0x10, FlagStatus5Bit4},
    {5, 0x20, FlagStatus5Bit5},
};

void FixUp(LinkState &s) {
    char *text = s.RxData;
    const std::size_t length = ::strnlen(text, MaxAnswerText);
    if (length <= 1) return;
    switch (s.CurrentCommand) {
        case CodeTaxRatesReport:
        case CodeReceiptTotal:
            // A "," after the first character. A full area loses its last
            // character rather than its terminator.
            if (length >= MaxAnswerText) {
                std::memmove(text + 2, text + 1, MaxAnswerText - 2);
                text[MaxAnswerText] = '\0';
            } else {
                std::memmove(text + 2, text + 1, length);  // the zero moves too
            }
            text[1] = ',';
            break;
        case CodeDateTime:
            if (length >= DateTimeCommaIndex) {
                // The comma may take the terminator's place.
                if (length == DateTimeCommaIndex) text[DateTimeCommaIndex + 1] = '\0';
                text[DateTimeCommaIndex] = ',';
            }
            break;
        case CodeDiagnosticInfo:
            for (std::size_t i = 0; i < DiagnosticBlankSpan && i < length; ++i)
                if (text[i] == ' ') text[i] = ',';
            break;
        default:
            break;
    }
}

void Split(LinkState &s) {
    char *text = s.RxData;
    if (text[0] == '\0') return;
    s.Result.Fields[0] = text;
    for (char *p = text; *p != '\0'; ++p) {
        // Past the last slot the rest stays joined, commas included.
        if (*p == ',' && s.FieldCounter < MaxFields - 1) {
            *p = '\0';
            ++s.FieldCounter;
            s.Result.Fields[s.FieldCounter] = p + 1;
        }
    }
    ++s.FieldCounter;
}

}  // namespace

void DecodeAnswer(LinkState &s) {
    s.RxData[MaxAnswerText] = '\0';

    // Judged when the frame ended: bytes after it reset the running sum.
    if (s.Complete && !(s.RxAnswerWhole && s.RxAnswerSumOk)) s.ProtocolErrors |= MarkChecksum;

    for (int i = 0; i < StatusByteCount; ++i) s.Result.StatusBytes[i] = s.RxStatus[i] & StatusValueBits;

    // An answer counts only when a whole frame of this wait, carrying this
    // request's SEQ and CMD, ended it with matching checksums; anything else
    // completed is a protocol error.
    if (!s.Complete) {
        s.FlagAccumulator = FlagNoAnswer;
    } else if (s.ProtocolErrors & MarkNak) {
        s.FlagAccumulator = FlagNak;
    } else if (s.ProtocolErrors & MarkChecksum) {
        s.FlagAccumulator = FlagChecksumMismatch;
    } else {
        for (const StatusBit &bit : StatusMap)
            if (s.RxStatus[bit.byte] & bit.mask) s.FlagAccumulator |= bit.flag;
    }

    std::memcpy(s.AnswerCopy, s.RxData, ::strnlen(s.RxData, MaxAnswerText) + 1);

    FixUp(s);

    s.Result.ErrorFlags = s.FlagAccumulator;
    s.Result.NameText = CommandName(s.CurrentCommand);
    s.Result.SentData = s.SentDataCopy;
    s.Result.AnswerText = s.AnswerCopy;

    Split(s);
    s.Result.FieldCount = s.FieldCounter;
}

}  // namespace talonar::link
