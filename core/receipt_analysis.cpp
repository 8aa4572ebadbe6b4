/*
 * Reads the kind of open receipt from the registrar's status flags and decides what may be done
 * with it. A verdict carries the kind, whether cancelling may be tried, whether closing is
 * possible, the command that cancels, and the text to show. Service receipts have a flag of their
 * own that FiscalKindOf does not look at, so it has to be asked for separately.
 */
#include "core/receipt_analysis.h"

#include "core/texts.h"
#include "link/command_codes.h"
#include "link/link.h"

namespace talonar::core {

ReceiptKind FiscalKindOf(std::uint32_t flags) {
    // The refund flag counts only while a fiscal receipt is open.
    if (!(flags & FlagFiscalReceiptOpen)) return ReceiptKind::None;
    return (flags & FlagRefundReceipt) ? ReceiptKind::Refund : ReceiptKind::Fiscal;
}

bool ServiceReceiptOpen(std::uint32_t flags) { return (flags & FlagNonFiscalReceiptOpen) != 0; }

Verdict Decide(ReceiptKind kind, bool nothingPaid) {
    switch (kind) {
    case ReceiptKind::Service:
        // A service receipt is ended by its closing command, whatever has been paid.
        return {kind, true, false, link::CodeCloseNonFiscalReceipt,
                "Открыт нефискальный чек. Можно аннулировать !"};
    case ReceiptKind::Refund:
        if (nothingPaid)
            return {kind, true, true, link::CodeCancelReceipt,
                    "Открыт возвратный чек. Можно попробовать аннулировать ! Или закрыть !"};
        // Once something is paid only closing remains; the cancel command is filled in all the
        // same, so the flag decides, not the command.
        return {kind, false, true, link::CodeCancelReceipt,
                "Открыт возвратный чек. Аннулировать невозможно ! Только закрыть !"};
    case ReceiptKind::Fiscal:
        if (nothingPaid)
            return {kind, true, true, link::CodeCancelReceipt,
                    "Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"};
        return {kind, false, true, link::CodeCancelReceipt,
                "Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !"};
    case ReceiptKind::None:
        break;
    }
    return {ReceiptKind::None, false, false, link::CodeCancelReceipt, texts::kNoOpenReceipt};
}

const char *KindName(ReceiptKind kind) {
    switch (kind) {
    case ReceiptKind::Service: return "service";
    case ReceiptKind::Fiscal: return "fiscal";
    case ReceiptKind::Refund: return "refund";
    case ReceiptKind::None: break;
    }
    return "none";
}

}  // namespace talonar::core
