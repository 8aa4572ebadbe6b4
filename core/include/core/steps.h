// The commands of each step of the recovery, in the order they go out,
// shared by every face, and what each step comes to as plain values. A
// failed command's flag message has been told through the exchange, unless
// the step says it leaves that to its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/exchange.h"
#include "core/receipt_analysis.h"

namespace talonar::core {

// The receipt's amounts, in kopecks.
struct Totals {
    std::int64_t accumulated = 0;
    std::int64_t paid = 0;
    std::int64_t Unpaid() const { return accumulated - paid; }
};

// The receipt's amounts as the transaction status (76 "T") answered them.
struct Amounts {
    std::string accumulatedText;  // the fields as sent
    std::string paidText;
    std::optional<std::int64_t> accumulated;  // in kopecks; none when a field is missing or no whole number
    std::optional<std::int64_t> paid;
    // The first field says no fiscal transaction is open.
    bool transactionClosed = false;

    // Both amounts, when both are numbers.
    std::optional<Totals> Whole() const;
};

// What a step came to: done, or the command that failed, read as such at
// the call site.
struct [[nodiscard]] StepResult {
    std::optional<Failure> failure;  // none: done
    bool Ok() const { return !failure; }
    bool Failed() const { return failure.has_value(); }
};

// The analysis; its failure is the command that ended it early.
struct [[nodiscard]] Analysis : StepResult {
    Amounts amounts;
    std::uint32_t receiptFlags = 0;  // the registrar status's flags: which receipt is open
    bool stopped = false;            // the program is stopping: the rest was not sent
};

// The analysis: transaction status (76 "T"), item information (107 "F"),
// registrar status (74 "X"). `onAmounts` runs once the first has answered;
// false from it stops before the rest (no failure then), and so does a
// program that is stopping (Exchange::Stopping).
Analysis Analyse(Exchange &exchange, const std::function<bool(const Amounts &)> &onAmounts);

// Transaction status (76 "T"): the amounts, or the failure.
StepResult ReadAmounts(Exchange &exchange, Amounts &amounts, Exchange::Telling telling = Exchange::Telling::AtOnce,
                       Exchange::Purpose purpose = Exchange::Purpose::Ask);

// The commands that end a receipt.
enum class ReceiptChange {
    CloseService,  // 39: closes a service (non-fiscal) receipt
    Cancel,        // 57: cancels a fiscal or refund receipt
    Close,         // 56: closes a fiscal or refund receipt
};

enum class ChangeOutcome {
    Done,     // answered; or the answer was lost and the status shows the receipt gone
    Refused,  // refused; or the answer was lost and the status shows the receipt still open
    Unknown,  // the answer was lost and the status could not be read
    NotSent,  // not sent: it could not be written to the journal first (its message told)
};

struct ChangeResult {
    ChangeOutcome outcome = ChangeOutcome::Refused;
    // The command's own failure (none when it was answered); its message
    // has been told unless the outcome is Done or Unknown.
    std::optional<Failure> failure;
    bool answerLost = false;
};

// Sends the change. When its answer is lost (none, a garbled one, a NAK)
// the registrar may still have carried it out, so the status (74 "X") is
// read before anything is told.
[[nodiscard]] ChangeResult ChangeReceipt(Exchange &exchange, ReceiptChange change);

// No whole answer came: none, a garbled one, or a lone NAK (a NAK may be a
// byte of line noise, with the registrar's answer after it). The registrar
// may have carried the command out; a status bit is its refusal.
bool AnswerLost(std::uint32_t flags);

}  // namespace talonar::core
