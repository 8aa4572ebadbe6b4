// The payment (53) as one step: send it, and when its answer is lost, read
// the totals back (76 "T") before anything else is sent or said, to learn
// whether the registrar carried it out. Faces only show what it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/exchange.h"
#include "link/command_codes.h"

namespace talonar::core {

// The payment command's code, as reports name it.
inline constexpr std::int32_t kPaymentCommand = link::CodeReceiptTotal;

enum class PaymentOutcome {
    Paid,       // the registrar answered: paid
    Confirmed,  // the answer was lost; the paid amount read back grew by exactly the amount
    NotPaid,    // refused (NAK, a status bit, nothing sent), or lost and nothing was paid
    Unknown,    // lost, and the read-back could not tell: the paid amount must be checked
};

struct PaymentResult {
    PaymentOutcome outcome = PaymentOutcome::NotPaid;
    // No whole answer (no answer, or a checksum mismatch): the totals were read back.
    bool answerLost = false;
    // The payment command's flags; 0 when the link sent nothing.
    std::uint32_t flags = 0;
    bool sent = false;
    // The message told for the payment's failure; empty when it was paid.
    std::string message;
    // The paid amount read back, in kopecks, when it could be read.
    std::optional<std::int64_t> paidAfter;
};

// Pays `kopecks` (above zero) by the payment `letter` (0: cash). `paidBefore`
// is the receipt's paid amount as last read, in kopecks; without it a lost
// answer stays Unknown. The payment's failure message is told (through the
// exchange) only once the outcome is known, and never for Confirmed.
PaymentResult SendPayment(Exchange &exchange, char letter, std::int64_t kopecks,
                          std::optional<std::int64_t> paidBefore);

}  // namespace talonar::core
