// The payment of the closing page as one step, the same for every face:
// the totals read just before the payment (76 "T") as its reference, the
// payment (53), and when its answer is in doubt the totals read back before
// anything else is sent or told; then, once paid, the refresh and, when
// asked for and the receipt is still open, the close. Faces only show what
// it reports.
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
    Confirmed,  // no whole answer; the totals read back show exactly this payment
    NotPaid,    // refused by a status bit, or no whole answer and the totals read back show nothing paid
    Unknown,    // no whole answer, and the read-back could not tell: the paid amount must be checked
};

enum class NotSentReason {
    None,
    ReadFailed,     // the totals before the payment could not be read (the failure was told)
    Unreadable,     // they came without both amounts as numbers
    ReceiptClosed,  // no receipt is open any more
    NothingOwed,    // the receipt owes nothing: paying would pay what is not owed
    Amount,         // the amount does not fit the receipt (amountProblem)
    Stopped,        // the program is stopping
    JournalFailed,  // it could not be written to the journal first (message)
    LinkRefused,    // the link sent nothing
    NotWritten,     // the line took no byte of it (told): the registrar cannot have seen it
};

struct PaymentOrder {
    char letter = 0;  // the payment letter; 0 is cash
    // Above zero; none: what the reference leaves unpaid.
    std::optional<std::int64_t> kopecks;
    bool thenClose = false;  // the receipt is to be closed after it
};

struct PaymentResult {
    PaymentOutcome outcome = PaymentOutcome::NotSent;
    NotSentReason notSent = NotSentReason::None;
    // With NotSentReason::Amount: why, and the unpaid amount it was held against.
    AmountProblem amountProblem = AmountProblem::None;
    // The amount paid, or that was to be paid; 0 before the reference was read
    // for an order without one.
    std::int64_t kopecks = 0;
    // Cash given above the unpaid amount, for a payment that went through.
    std::optional<std::int64_t> change;
    // No whole answer (none, a garbled one, or a NAK): the totals were read back.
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
    // A failure of the program itself once the payment was on its way; the
    // outcome is then Unknown.
    std::string fault;
};

// Reads the reference, checks the order against it, and pays. A NotPaid
// payment's flag message has been told (after a doubtful answer, once the
// read-back showed nothing paid); an Unknown one's is left to the face,
// which must say that the outcome is not known. `sending`, when given, is
// told just before the payment goes out. Throws nothing once it has.
[[nodiscard]] PaymentResult SendPayment(Exchange &exchange, const PaymentOrder &order,
                                        const std::function<void(const PaymentResult &)> &sending = {});

// What the refresh after a payment read.
// Its failure: the refresh failed (told).
struct Refreshed : StepResult {
    Amounts amounts;
};

// What the faces are told as the whole payment goes on, each at the moment
// it happens; any may be empty.
struct SettleHooks {
    std::function<void(const PaymentResult &)> sending;  // the payment is about to go out
    std::function<void(const PaymentResult &)> paid;     // it went through (Paid or Confirmed)
    std::function<void(const Refreshed &)> refreshed;    // the totals after it
    std::function<void()> closing;                       // the close is about to go out
};

// The whole payment of the closing page: SendPayment, then for a payment
// that went through `paid` is called before anything else can fail, the
// totals are refreshed (76 "T") and handed to `refreshed`, and with
// thenClose the receipt is closed (56) whatever the refresh did, unless it
// showed the receipt closed by the registrar. A program told to stop
// (Exchange::Stopping) sends nothing more once the payment's outcome is
// known. Throws nothing once the payment has gone out.
struct Settlement {
    PaymentResult payment;
    // The receipt was closed by the registrar itself with this payment:
    // nothing more was sent.
    bool closedByRegistrar = false;
    std::optional<ChangeResult> close;  // when it was sent
    bool stopped = false;                // stopping after the payment: what followed was not sent
    // A failure of the program itself after the payment went through: the
    // totals after it are not known, and nothing more was sent.
    std::string fault;
};
[[nodiscard]] Settlement Settle(Exchange &exchange, const PaymentOrder &order, const SettleHooks &hooks);

// Whether `kopecks` of the order can settle a receipt that still owes
// `unpaid` kopecks (above zero).
AmountProblem Fits(const PaymentOrder &order, std::int64_t kopecks, std::int64_t unpaid);

// True when the outcome leaves the money taken.
bool WentThrough(PaymentOutcome outcome);

// Whether `code` is the payment command's (53), as the journal records it.
bool IsPaymentCommand(std::int32_t code);

}  // namespace talonar::core
