// The payment of the closing page as one step, the same for every face:
// the totals read just before the payment (76 "T") as its reference, the
// payment (53), and when its answer is lost the totals read back before
// anything else is sent or told; then, once paid, the refresh and, when
// asked for, the close. Faces only show what it reports.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/exchange.h"
#include "core/payment_amount.h"
#include "core/steps.h"

namespace talonar::core {

enum class PaymentOutcome {
    NotSent,    // nothing paid and no payment sent: see NotSentReason
    Paid,       // the registrar answered: paid
    Confirmed,  // the answer was lost; the totals read back show exactly this payment
    NotPaid,    // refused (NAK, a status bit), or lost and the totals read back show nothing paid
    Unknown,    // lost, and the read-back could not tell: the paid amount must be checked
};

enum class NotSentReason {
    None,
    ReadFailed,     // the totals before the payment could not be read (the failure was told)
    Unreadable,     // they came without both amounts as numbers
    ReceiptClosed,  // no receipt is open any more
    Amount,         // the amount does not fit the receipt (amountProblem)
    Stopped,        // the program is stopping
    LinkRefused,    // the link sent nothing
};

struct PaymentOrder {
    char letter = 0;        // the payment letter; 0 is cash
    std::int64_t kopecks = 0;  // above zero
    bool thenClose = false;    // the receipt is to be closed after it
};

struct PaymentResult {
    PaymentOutcome outcome = PaymentOutcome::NotSent;
    NotSentReason notSent = NotSentReason::None;
    // With NotSentReason::Amount: why, and the unpaid amount it was held against.
    AmountProblem amountProblem = AmountProblem::None;
    // No whole answer (no answer, or a checksum mismatch): the totals were read back.
    bool answerLost = false;
    // The payment command's code and flags; 0 when it was not sent.
    std::int32_t command = 0;
    std::uint32_t flags = 0;
    // The message of the payment's (or the reference's) failure; empty when paid.
    std::string message;
    // The totals read just before the payment: the reference.
    std::optional<Totals> before;
    // The command that failed when nothing was sent for ReadFailed.
    std::optional<Failure> readFailure;
};

// Reads the reference, checks the amount against it, and pays. A NotPaid
// payment's flag message has been told (after a lost answer, once the
// read-back showed nothing paid); an Unknown one's is left to the face,
// which must say that the outcome is not known.
[[nodiscard]] PaymentResult SendPayment(Exchange &exchange, const PaymentOrder &order);

// What the refresh after a payment read.
// Its failure: the refresh failed (told).
struct Refreshed : StepResult {
    Amounts amounts;
};

// The whole payment of the closing page: SendPayment, then for a payment
// that went through (Paid or Confirmed) `paid` is called before anything
// else can fail, the totals are refreshed (76 "T") and handed to
// `refreshed`, and with thenClose the receipt is closed, whatever the
// refresh did. A program told to stop (Exchange::Stopping) sends nothing
// after the payment's outcome is known.
struct Settlement {
    PaymentResult payment;
    std::optional<ChangeResult> close;  // when it was sent
};
[[nodiscard]] Settlement Settle(Exchange &exchange, const PaymentOrder &order,
                                const std::function<void(const PaymentResult &)> &paid,
                                const std::function<void(const Refreshed &)> &refreshed);

// Whether the order can settle a receipt that still owes `unpaid` kopecks.
AmountProblem Fits(const PaymentOrder &order, std::int64_t unpaid);

// True when the outcome leaves the money taken.
bool WentThrough(PaymentOutcome outcome);

}  // namespace talonar::core
