#include "core/payment_step.h"

#include "core/payment.h"
#include "link/command_codes.h"

namespace talonar::core {
namespace {

constexpr std::int32_t kPaymentCommand = link::CodeReceiptTotal;

// The outcome of a payment whose answer was lost, from the totals read back
// (none when the read-back failed). Only both amounts as numbers on the
// same receipt decide; anything else cannot tell.
PaymentOutcome FromReadBack(const Totals &before, std::int64_t kopecks, const std::optional<Totals> &after) {
    if (!after || after->accumulated != before.accumulated) return PaymentOutcome::Unknown;
    if (after->paid - before.paid == kopecks) return PaymentOutcome::Confirmed;
    if (after->paid == before.paid) return PaymentOutcome::NotPaid;
    return PaymentOutcome::Unknown;
}

PaymentResult NotSent(NotSentReason reason, PaymentResult result) {
    result.outcome = PaymentOutcome::NotSent;
    result.notSent = reason;
    return result;
}

}  // namespace

AmountProblem Fits(const PaymentOrder &order, std::int64_t unpaid) {
    // No change is given on a payment other than cash, and a close needs
    // the whole rest paid.
    if (!IsCash(order.letter) && order.kopecks > unpaid) return AmountProblem::AboveUnpaidNonCash;
    if (order.thenClose && order.kopecks < unpaid) return AmountProblem::BelowUnpaidForClose;
    return AmountProblem::None;
}

bool WentThrough(PaymentOutcome outcome) {
    return outcome == PaymentOutcome::Paid || outcome == PaymentOutcome::Confirmed;
}

PaymentResult SendPayment(Exchange &exchange, const PaymentOrder &order) {
    PaymentResult result;
    Amounts reference;
    if (StepResult read = ReadAmounts(exchange, reference); read.Failed()) {
        result.message = read.failure->message;
        result.readFailure = std::move(read.failure);
        return NotSent(NotSentReason::ReadFailed, std::move(result));
    }
    if (reference.transactionClosed) return NotSent(NotSentReason::ReceiptClosed, std::move(result));
    result.before = reference.Whole();
    if (!result.before) return NotSent(NotSentReason::Unreadable, std::move(result));
    result.amountProblem = Fits(order, result.before->Unpaid());
    if (result.amountProblem != AmountProblem::None) return NotSent(NotSentReason::Amount, std::move(result));
    if (exchange.Stopping()) return NotSent(NotSentReason::Stopped, std::move(result));

    const std::string data = PaymentData(order.letter, order.kopecks);
    const bool failed = exchange.Failed(kPaymentCommand, data.c_str(), Exchange::Telling::Later);
    if (!exchange.Sent()) {
        result.message = exchange.FailureMessage();
        return NotSent(NotSentReason::LinkRefused, std::move(result));
    }
    result.command = kPaymentCommand;
    result.flags = exchange.Flags();
    if (!failed) {
        result.outcome = PaymentOutcome::Paid;
        return result;
    }
    result.message = exchange.FailureMessage();
    result.answerLost = AnswerLost(result.flags);
    if (!result.answerLost) {
        result.outcome = PaymentOutcome::NotPaid;
    } else {
        Amounts after;
        const bool read = ReadAmounts(exchange, after, Exchange::Telling::Later).Ok();
        result.outcome = FromReadBack(*result.before, order.kopecks, read ? after.Whole() : std::nullopt);
    }
    switch (result.outcome) {
    case PaymentOutcome::Confirmed: result.message.clear(); break;
    case PaymentOutcome::NotPaid: exchange.Tell(result.message); break;
    default: break;
    }
    return result;
}

Settlement Settle(Exchange &exchange, const PaymentOrder &order,
                  const std::function<void(const PaymentResult &)> &paid,
                  const std::function<void(const Refreshed &)> &refreshed) {
    Settlement settlement{SendPayment(exchange, order), std::nullopt};
    if (!WentThrough(settlement.payment.outcome)) return settlement;
    if (paid) paid(settlement.payment);
    // A program told to stop ends once the money is accounted for.
    if (exchange.Stopping()) return settlement;
    Refreshed after;
    after.failure = ReadAmounts(exchange, after.amounts).failure;
    if (refreshed) refreshed(after);
    // The money is taken: the close goes out whatever the refresh did.
    if (order.thenClose) settlement.close = ChangeReceipt(exchange, ReceiptChange::Close);
    return settlement;
}

}  // namespace talonar::core
