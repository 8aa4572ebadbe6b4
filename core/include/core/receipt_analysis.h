// What the registrar's status says about the open receipt, and what that
// receipt allows. The window and the command line both decide here.
#pragma once

#include <cstdint>
#include <optional>


namespace talonar::core {

enum class ReceiptKind { None, Service, Fiscal, Refund };

// The status flags' fiscal side alone: Fiscal or Refund when a fiscal
// receipt is open, else None. The refund bit alone means no receipt.
ReceiptKind FiscalKindOf(std::uint32_t flags);

// True when the flags say a service (non-fiscal) receipt is open.
bool ServiceReceiptOpen(std::uint32_t flags);

struct Verdict {
    ReceiptKind kind;
    bool canCancel;                 // the cancellation tab is offered
    bool canClose;                  // paying and closing are offered
    std::int32_t cancelWith;        // the command that cancels (39 or 57); meaningful with canCancel
    const char *advice;             // the analysis line, UTF-8
};

// The decision for an open receipt of `kind` on which `nothingPaid` tells
// whether the paid amount is zero (only fiscal and refund receipts look).
Verdict Decide(ReceiptKind kind, bool nothingPaid);

// The command-line name of a kind: none, service, fiscal, refund.
const char *KindName(ReceiptKind kind);

}  // namespace talonar::core
