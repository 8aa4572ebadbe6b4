#include "core/payment_step.h"

#include <exception>

#include "core/journal.h"
#include "core/payment.h"
#include "core/texts.h"
#include "link/command_codes.h"

namespace talonar::core {
namespace {

constexpr std::int32_t kPaymentCommand = link::CodeReceiptTotal;
// The payment's answer: "R" and the change due once the receipt is paid in
// full, or another mark and what it still owes.
constexpr char kChangeMark[] = "R";
constexpr int kMarkField = 0;
constexpr int kChangeField = 1;

// The outcome of a payment without a whole answer, from the totals read
// back (none when the read-back failed). Only both amounts as numbers on
// the same receipt decide; a receipt no longer open was never "not paid".
PaymentOutcome FromReadBack(const Totals &before, std::int64_t kopecks, const std::optional<Amounts> &after) {
    const std::optional<Totals> totals = after ? after->Whole() : std::nullopt;
    if (!totals || totals->accumulated != before.accumulated) return PaymentOutcome::Unknown;
    if (totals->paid - before.paid == kopecks) return PaymentOutcome::Confirmed;
    if (totals->paid == before.paid && !after->transactionClosed) return PaymentOutcome::NotPaid;
    return PaymentOutcome::Unknown;
}

// The change due on a payment that went through: the answer's when it
// names one, else what cash above the unpaid amount leaves.
std::optional<std::int64_t> ChangeOf(const Exchange &exchange, bool answered, std::int64_t kopecks,
                                     std::int64_t unpaid) {
    if (answered && exchange.Field(kMarkField) == kChangeMark)
        if (const auto change = KopeckField(exchange.Field(kChangeField)))
            return *change > 0 ? change : std::nullopt;
    if (kopecks > unpaid) return kopecks - unpaid;
    return std::nullopt;
}

PaymentResult NotSent(NotSentReason reason, PaymentResult result) {
    result.outcome = PaymentOutcome::NotSent;
    result.notSent = reason;
    return result;
}

const char *WhatOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
    }
    return "?";
}

}  // namespace

AmountProblem Fits(const PaymentOrder &order, std::int64_t kopecks, std::int64_t unpaid) {
    // No change is given on a payment other than cash, and a close needs
    // the whole rest paid.
    if (!IsCash(order.letter) && kopecks > unpaid) return AmountProblem::AboveUnpaidNonCash;
    if (order.thenClose && kopecks < unpaid) return AmountProblem::BelowUnpaidForClose;
    return AmountProblem::None;
}

bool IsPaymentCommand(std::int32_t code) { return code == kPaymentCommand; }

bool WentThrough(PaymentOutcome outcome) {
    return outcome == PaymentOutcome::Paid || outcome == PaymentOutcome::Confirmed;
}

PaymentResult SendPayment(Exchange &exchange, const PaymentOrder &order,
                          const std::function<void(const PaymentResult &)> &sending) {
    PaymentResult result;
    if (order.kopecks) result.kopecks = *order.kopecks;
    Amounts reference;
    if (StepResult read = ReadAmounts(exchange, reference); read.Failed()) {
        result.message = read.failure->message;
        result.readFailure = std::move(read.failure);
        return NotSent(NotSentReason::ReadFailed, std::move(result));
    }
    if (reference.transactionClosed) return NotSent(NotSentReason::ReceiptClosed, std::move(result));
    result.before = reference.Whole();
    if (!result.before) return NotSent(NotSentReason::Unreadable, std::move(result));
    // Only what the reference shows unpaid may be paid: a receipt paid in
    // full, by this utility or on the registrar's keyboard, takes nothing.
    const std::int64_t unpaid = result.before->Unpaid();
    if (unpaid <= 0) return NotSent(NotSentReason::NothingOwed, std::move(result));
    result.kopecks = order.kopecks.value_or(unpaid);
    result.amountProblem = Fits(order, result.kopecks, unpaid);
    if (result.amountProblem != AmountProblem::None) return NotSent(NotSentReason::Amount, std::move(result));
    if (exchange.Stopping()) return NotSent(NotSentReason::Stopped, std::move(result));
    // On disk before the frame goes out.
    const Journaled journaled = JournalBefore(exchange, {kPaymentCommand, {}, 0, result.before, result.kopecks, order.letter});
    if (!journaled.ok) {
        result.message = std::string(texts::kJournalFailed) + ": " + journaled.problem;
        return NotSent(NotSentReason::JournalFailed, std::move(result));
    }
    if (sending) sending(result);

    // From here on the money may be on its way: whatever goes wrong in the
    // program itself leaves the outcome unknown, never a payment to repeat.
    try {
        const std::string data = PaymentData(order.letter, result.kopecks);
        const Reply reply = exchange.Send(kPaymentCommand, data.c_str(), Exchange::Telling::Later);
        const bool failed = !reply.Ok();
        if (!reply.Sent()) {
            result.message = reply.failure->message;
            JournalAfter(exchange, journaled, journal_outcome::kNotSent, journal_by::kLink);
            return NotSent(NotSentReason::LinkRefused, std::move(result));
        }
        result.command = kPaymentCommand;
        result.flags = exchange.Flags();
        // A line that took none of the frame: nothing reached the registrar.
        // Part of it is as doubtful as a lost answer.
        if (failed && AnswerLost(result.flags) && exchange.BytesWritten() == 0) {
            result.message = reply.failure->message;
            JournalAfter(exchange, journaled, journal_outcome::kNotSent, journal_by::kLink);
            exchange.Tell(result.message);
            return NotSent(NotSentReason::NotWritten, std::move(result));
        }
        if (!failed) {
            result.outcome = PaymentOutcome::Paid;
            result.change = ChangeOf(exchange, true, result.kopecks, unpaid);
            JournalAfter(exchange, journaled, journal_outcome::kPaid, journal_by::kAnswer);
            return result;
        }
        result.message = reply.failure->message;
        result.answerLost = AnswerLost(result.flags);
        if (!result.answerLost) {
            result.outcome = PaymentOutcome::NotPaid;
        } else {
            Amounts after;
            const bool read = ReadAmounts(exchange, after, Exchange::Telling::Later, Exchange::Purpose::ReadBack).Ok();
            result.outcome = FromReadBack(*result.before, result.kopecks, read ? std::optional(after) : std::nullopt);
        }
        const char *by = result.answerLost ? journal_by::kAmounts : journal_by::kAnswer;
        switch (result.outcome) {
        case PaymentOutcome::Confirmed:
            result.message.clear();
            result.change = ChangeOf(exchange, false, result.kopecks, unpaid);
            JournalAfter(exchange, journaled, journal_outcome::kPaid, by);
            break;
        case PaymentOutcome::NotPaid:
            JournalAfter(exchange, journaled, journal_outcome::kNotPaid, by);
            exchange.Tell(result.message);
            break;
        default: JournalAfter(exchange, journaled, journal_outcome::kUnknown, by); break;
        }
    } catch (...) {
        result.outcome = PaymentOutcome::Unknown;
        result.change.reset();
        result.fault = WhatOf(std::current_exception());
        if (result.command == 0) result.command = kPaymentCommand;
        try {
            JournalAfter(exchange, journaled, journal_outcome::kUnknown, journal_by::kFault);
        } catch (...) {  // the outcome stands as unknown whatever the journal does
        }
    }
    return result;
}

Settlement Settle(Exchange &exchange, const PaymentOrder &order, const SettleHooks &hooks) {
    Settlement settlement;
    settlement.payment = SendPayment(exchange, order, hooks.sending);
    if (!WentThrough(settlement.payment.outcome)) return settlement;
    bool closing = false;
    try {
        if (hooks.paid) hooks.paid(settlement.payment);
        // A program told to stop ends once the money is accounted for.
        if ((settlement.stopped = exchange.Stopping())) return settlement;
        Refreshed after;
        after.failure = ReadAmounts(exchange, after.amounts).failure;
        // A registrar that closes a receipt paid in full leaves nothing to close.
        settlement.closedByRegistrar = after.Ok() && after.amounts.transactionClosed;
        if (hooks.refreshed) hooks.refreshed(after);
        if (!order.thenClose || settlement.closedByRegistrar) return settlement;
        if ((settlement.stopped = exchange.Stopping())) return settlement;
        // The money is taken: the close goes out whatever else the refresh did.
        closing = true;
        if (hooks.closing) hooks.closing();
        settlement.close = ChangeReceipt(exchange, ReceiptChange::Close);
    } catch (...) {
        settlement.fault = WhatOf(std::current_exception());
        // A close that was on its way may have been carried out.
        if (closing && !settlement.close) settlement.close = ChangeResult{ChangeOutcome::Unknown, std::nullopt, false};
    }
    return settlement;
}

}  // namespace talonar::core
