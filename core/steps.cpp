/*
 * Carries out the steps of a receipt's recovery over one exchange and returns what they came to.
 * Analyse reads the amounts, the item information and the registrar's status, and ends at the
 * first failure or request to stop. ChangeReceipt journals a command before sending it and its
 * outcome afterwards, and settles a lost answer by asking the status. Fields and flags belong to
 * the latest answer, so they are read before the next command goes out.
 */
#include "core/steps.h"

#include "core/amount_text.h"
#include "core/journal.h"
#include "core/texts.h"
#include "link/command_codes.h"
#include "link/link.h"

namespace talonar::core {
namespace {

// Fields of the transaction status's answer.
constexpr int kTransactionField = 0;
constexpr int kAccumulatedField = 2;
constexpr int kPaidField = 3;
// The transaction field of a receipt that is not open.
constexpr char kNoTransaction[] = "0";

std::int32_t CommandOf(ReceiptChange change) {
    switch (change) {
    case ReceiptChange::CloseService: return link::CodeCloseNonFiscalReceipt;
    case ReceiptChange::Cancel: return link::CodeCancelReceipt;
    case ReceiptChange::Close: break;
    }
    return link::CodeCloseFiscalReceipt;
}

// Whether the registrar status still shows the receipt that `change` ends.
bool StillOpen(ReceiptChange change, std::uint32_t flags) {
    // A service receipt has its own flag; for the other changes any open fiscal receipt counts, a
    // refund included.
    if (change == ReceiptChange::CloseService) return ServiceReceiptOpen(flags);
    return FiscalKindOf(flags) != ReceiptKind::None;
}


// An amount as the journal writes it: as shown, or the field as sent when
// it is no number.
std::string ShownKopecks(const std::optional<std::int64_t> &kopecks, const std::string &field) {
    return kopecks ? KopecksText(*kopecks) : field;
}

}  // namespace

// These failures leave open whether the registrar carried the command out, which is why
// ChangeReceipt then asks its status. Other failures of a sent command count as a refusal.
bool AnswerLost(std::uint32_t flags) { return (flags & (FlagNoAnswer | FlagChecksumMismatch | FlagNak)) != 0; }

std::optional<Totals> Amounts::Whole() const {
    // One unreadable field is enough to give no totals, so a caller does not reckon with half of
    // them.
    if (!accumulated || !paid) return std::nullopt;
    return Totals{*accumulated, *paid};
}

StepResult ReadAmounts(Exchange &exchange, Amounts &amounts, Exchange::Telling telling, Exchange::Purpose purpose) {
    // Cleared first, so a failed command leaves no amounts from an earlier reading.
    amounts = Amounts{};
    if (Reply reply = exchange.Send(link::CodeTransactionStatus, link::TransactionStatusAll, telling, purpose);
        !reply.Ok())
        return {std::move(reply.failure)};
    // The texts are kept beside the numbers so that a field that is no number can still be
    // journaled as it came.
    amounts.accumulatedText = exchange.Field(kAccumulatedField);
    amounts.paidText = exchange.Field(kPaidField);
    amounts.accumulated = KopeckField(amounts.accumulatedText);
    amounts.paid = KopeckField(amounts.paidText);
    // Compared as text: an empty or malformed field does not count as closed.
    amounts.transactionClosed = exchange.Field(kTransactionField) == kNoTransaction;
    return {};
}

Analysis Analyse(Exchange &exchange, const std::function<bool(const Amounts &)> &onAmounts) {
    Analysis analysis;
    // The assignment is also the test: it stores the failure, if any, and ends the analysis when
    // there is one.
    if ((analysis.failure = ReadAmounts(exchange, analysis.amounts).failure)) return analysis;
    // Neither `failure` nor `stopped` is set on this way out; the caller knows of it from its own
    // callback.
    if (!onAmounts(analysis.amounts)) return analysis;
    // A stop is honoured between commands. After the last one it is not asked for, since the
    // analysis is then complete.
    if ((analysis.stopped = exchange.Stopping())) return analysis;
    if ((analysis.failure = exchange.Send(link::CodeItemInfo, link::ItemInfoQuery).failure)) return analysis;
    if ((analysis.stopped = exchange.Stopping())) return analysis;
    if ((analysis.failure = exchange.Send(link::CodeRegistrarStatus, link::RegistrarStatusFull).failure)) return analysis;
    analysis.receiptFlags = exchange.Flags();
    if (Journal *journal = exchange.JournalInUse())
        journal->Note("анализ", {{"устройство", exchange.Device()},
                                 {"накоплено", ShownKopecks(analysis.amounts.accumulated, analysis.amounts.accumulatedText)},
                                 {"оплачено", ShownKopecks(analysis.amounts.paid, analysis.amounts.paidText)},
                                 {"флаги", std::to_string(analysis.receiptFlags)}});
    return analysis;
}

ChangeResult ChangeReceipt(Exchange &exchange, ReceiptChange change) {
    ChangeResult result;
    // On disk before the frame goes out.
    Journal::Sending sending;
    sending.command = CommandOf(change);
    const Journaled journaled = JournalBefore(exchange, sending);
    // Without a journal record the command is not sent at all, as a lost answer would leave no
    // trace of it.
    if (!journaled.ok) {
        result.failure = Failure{0, 0, std::string(texts::kJournalFailed) + ": " + journaled.problem, false};
        result.outcome = ChangeOutcome::NotSent;
        exchange.Tell(result.failure->message);
        return result;
    }
    // Sets the outcome and completes the journal record together, so the two agree. Outcomes other
    // than Done and Refused are written as unknown.
    const auto recorded = [&](ChangeOutcome outcome, const char *by) {
        result.outcome = outcome;
        JournalAfter(exchange, journaled,
                     outcome == ChangeOutcome::Done      ? journal_outcome::kDone
                     : outcome == ChangeOutcome::Refused ? journal_outcome::kRefused
                                                         : journal_outcome::kUnknown,
                     by);
        return result;
    };
    // The failure's message is held back, because a lost answer may still turn out to be a
    // success.
    const Reply reply = exchange.Send(CommandOf(change), "", Exchange::Telling::Later);
    result.failure = reply.failure;
    if (reply.Ok()) return recorded(ChangeOutcome::Done, journal_by::kAnswer);
    // The command never went out, so there is nothing to ask the registrar about, and the record
    // is completed as not sent.
    if (!reply.Sent()) {
        JournalAfter(exchange, journaled, journal_outcome::kNotSent, journal_by::kLink);
        return result;
    }
    result.answerLost = AnswerLost(result.failure->flags);
    if (result.answerLost) {
        // Whether it went through, the registrar's status says; nothing is
        // told until then.
        if (!exchange
                 .Send(link::CodeRegistrarStatus, link::RegistrarStatusFull, Exchange::Telling::Later,
                       Exchange::Purpose::ReadBack)
                 .Ok())
            return recorded(ChangeOutcome::Unknown, journal_by::kStatus);
        // The receipt is gone, so the command went through. For example, a cancel whose answer was
        // lost is Done once the status shows no fiscal receipt. `failure` stays set in this case,
        // so callers must go by the outcome.
        if (!StillOpen(change, exchange.Flags())) return recorded(ChangeOutcome::Done, journal_by::kStatus);
    }
    exchange.Tell(result.failure->message);
    // Reached by a plain refusal, known from the answer, or by a lost answer with the receipt
    // still open, known from the status.
    return recorded(ChangeOutcome::Refused, result.answerLost ? journal_by::kStatus : journal_by::kAnswer);
}

}  // namespace talonar::core
