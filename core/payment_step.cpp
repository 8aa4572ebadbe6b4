#include "core/payment_step.h"

#include "core/payment_amount.h"
#include "core/steps.h"
#include "link/command_codes.h"
#include "link/link.h"

namespace talonar::core {
namespace {

// The registrar may have carried out a command whose answer got lost; a
// NAK or a status bit is its refusal.
bool AnswerLost(std::uint32_t flags) { return (flags & (FlagNoAnswer | FlagChecksumMismatch)) != 0; }

}  // namespace

PaymentResult SendPayment(Exchange &exchange, char letter, std::int64_t kopecks,
                          std::optional<std::int64_t> paidBefore) {
    const std::string data = PaymentData(letter, kopecks);
    PaymentResult result;
    const bool failed = exchange.Failed(link::CodeReceiptTotal, data.c_str(), Exchange::Telling::Later);
    result.sent = exchange.Sent();
    result.flags = result.sent ? exchange.LastResult.ErrorFlags : 0;
    if (!failed) {
        result.outcome = PaymentOutcome::Paid;
        return result;
    }
    result.message = exchange.FailureMessage();
    result.answerLost = result.sent && AnswerLost(result.flags);
    if (result.answerLost) {
        Amounts amounts;
        if (!ReadAmounts(exchange, amounts, Exchange::Telling::Later)) result.paidAfter = amounts.paid;
        if (result.paidAfter && paidBefore && *result.paidAfter - *paidBefore == kopecks) {
            result.outcome = PaymentOutcome::Confirmed;
            result.message.clear();
            return result;
        }
        const bool unchanged = result.paidAfter && paidBefore && *result.paidAfter == *paidBefore;
        result.outcome = unchanged ? PaymentOutcome::NotPaid : PaymentOutcome::Unknown;
    }
    // A command the link did not send has no flag message to tell.
    if (result.sent) exchange.Tell(result.message);
    return result;
}

}  // namespace talonar::core
