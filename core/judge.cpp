#include "core/judge.h"

#include "core/texts.h"

namespace talonar::core {

Judgement Judge(std::uint32_t flags, const Amounts &amounts) {
    Judgement judged;
    const bool service = ServiceReceiptOpen(flags);
    const ReceiptKind fiscal = FiscalKindOf(flags);
    if (service && fiscal != ReceiptKind::None) {
        judged.finding = Finding::BothReceipts;
        judged.problem = texts::kBothReceipts;
        return judged;
    }
    judged.kind = service ? ReceiptKind::Service : fiscal;
    if (judged.ShowsAmounts()) {
        // No paid amount: whether anything is paid is not known, so nothing
        // is offered.
        if (amounts.paidText.empty()) {
            judged.finding = Finding::PaidMissing;
            judged.problem = texts::kPaidMissing;
            return judged;
        }
        if (!amounts.paid) {
            judged.finding = Finding::PaidNotANumber;
            return judged;
        }
    }
    // Only fiscal and refund receipts look at what is paid.
    judged.verdict = Decide(judged.kind, !judged.ShowsAmounts() || *amounts.paid == 0);
    return judged;
}

}  // namespace talonar::core
