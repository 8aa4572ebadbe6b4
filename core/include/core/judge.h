// What the registrar's answers say of the open receipt, judged once for
// the windows and talonar-cli alike: which receipt is open, or why nothing
// can be decided, and what is then offered.
#pragma once

#include <cstdint>

#include "core/receipt_analysis.h"
#include "core/steps.h"

namespace talonar::core {

enum class Finding {
    Decided,       // one receipt or none, and the amounts to decide on
    BothReceipts,  // a service and a fiscal receipt reported open at once
    PaidMissing,   // a fiscal receipt, and no paid amount in the answer
    PaidNotANumber,  // a fiscal receipt, and a paid amount that is no whole number
};

struct Judgement {
    Finding finding = Finding::Decided;
    ReceiptKind kind = ReceiptKind::None;  // the open receipt, as far as one is known
    // What is offered; nothing unless Decided.
    Verdict verdict{ReceiptKind::None, false, false, 0, ""};
    // The box and status line of a finding that decides nothing; null when Decided.
    const char *problem = nullptr;
    // The amounts are shown: a fiscal or refund receipt.
    bool ShowsAmounts() const { return kind == ReceiptKind::Fiscal || kind == ReceiptKind::Refund; }
};

// The registrar status' `flags` and the transaction status' `amounts`.
Judgement Judge(std::uint32_t flags, const Amounts &amounts);

}  // namespace talonar::core
