/*
 * Turns the outcome of a receipt change or a payment into a Told. Both Describe overloads go by
 * the outcome first, returning early where it settles the texts, and then by the kind of change or
 * the reason nothing was sent. They build the result through Box and Line and set single fields on
 * it afterwards where needed. Nothing is shown, sent or stored here, so the caller must act on the
 * returned value.
 */
#include "core/describe.h"

#include "core/texts.h"

namespace talonar::core {
namespace {

// Leaves said empty and inDoubt false; a caller that needs either sets it on the returned value.
Told Box(BoxKind kind, std::string boxText, std::string status) {
    return Told{kind, std::move(boxText), std::move(status), {}, false};
}

Told Line(std::string status) { return Told{std::nullopt, {}, std::move(status), {}, false}; }

}  // namespace

Told Describe(ReceiptChange change, const ChangeResult &result, bool afterPayment,
              std::optional<std::int64_t> changeDue) {
    switch (result.outcome) {
    // Returns before the change is looked at: the doubt is told in the same words for a close and
    // a cancellation.
    case ChangeOutcome::Unknown: {
        Told told = Box(BoxKind::Plain, texts::kChangeNotConfirmed, texts::kChangeNotConfirmed);
        told.inDoubt = true;
        return told;
    }
    // The journal's failure has been told.
    case ChangeOutcome::NotSent: return Line(texts::kJournalFailed);
    case ChangeOutcome::Done:
    case ChangeOutcome::Refused: break;
    }
    // Unknown and NotSent have returned by now, so false here means Refused.
    const bool done = result.outcome == ChangeOutcome::Done;
    switch (change) {
    case ReceiptChange::CloseService:
        return done ? Line(texts::kServiceClosed) : Box(BoxKind::Plain, texts::kRegistrarError, texts::kServiceNotClosed);
    case ReceiptChange::Cancel:
        return done ? Line(texts::kCancelled) : Box(BoxKind::Plain, texts::kNotCancelled, texts::kNotCancelled);
    // Leaves the switch because its texts depend on afterPayment and changeDue, which the other
    // changes ignore.
    case ReceiptChange::Close: break;
    }
    // A refused close after a payment must still say that the payment went through: the status
    // joins kPaid, a space and kCloseFailed and is given the change due. A close alone gets
    // kCloseFailed only.
    if (!done)
        return Box(BoxKind::Plain, texts::kRegistrarError,
                   afterPayment ? texts::WithChange(std::string(texts::kPaid) + " " + texts::kCloseFailed, changeDue)
                                : std::string(texts::kCloseFailed));
    Told told = Box(BoxKind::Plain, texts::kSuccess, texts::WithChange(texts::kPaidAndClosed, changeDue));
    told.said = afterPayment ? told.status : texts::kClosed;
    return told;
}

Told Describe(const PaymentResult &payment) {
    switch (payment.outcome) {
    case PaymentOutcome::NotPaid: return Box(BoxKind::Plain, texts::kRegistrarError, texts::kPaymentFailed);
    // Never a retry: the registrar may have taken the money.
    case PaymentOutcome::Unknown: {
        // Without a reading from before the payment, 0 is passed as the amount paid so far.
        Told told = Box(BoxKind::Warning,
                        texts::PaymentInDoubt(payment.kopecks, payment.before ? payment.before->paid : 0),
                        texts::kPaymentNotConfirmed);
        told.inDoubt = true;
        return told;
    }
    case PaymentOutcome::Paid:
    case PaymentOutcome::Confirmed: return Line(texts::WithChange(texts::kPaid, payment.change));
    // Goes on to the second switch: notSent is looked at for this outcome only.
    case PaymentOutcome::NotSent: break;
    }
    switch (payment.notSent) {
    case NotSentReason::Amount: return Line({});
    // The reading's own message has been told.
    case NotSentReason::ReadFailed: return Box(BoxKind::Plain, texts::kRegistrarError, texts::kRefreshFailed);
    case NotSentReason::ReceiptClosed: return Box(BoxKind::Plain, texts::kPaymentNotSentClosed, texts::kPaymentNotSentClosed);
    case NotSentReason::NothingOwed:
        return Box(BoxKind::Plain, texts::kPaymentNotSentNothingOwed, texts::kPaymentNotSentNothingOwed);
    case NotSentReason::Unreadable:
        return Box(BoxKind::Plain, texts::kPaymentNotSentUnreadable, texts::kPaymentNotSentUnreadable);
    case NotSentReason::JournalFailed: return Box(BoxKind::Plain, payment.message, payment.message);
    // These reasons share the general failure texts after the switch.
    case NotSentReason::Stopped:
    case NotSentReason::LinkRefused:
    case NotSentReason::NotWritten:  // its message has been told
    case NotSentReason::None: break;
    }
    return Box(BoxKind::Plain, texts::kRegistrarError, texts::kPaymentFailed);
}

}  // namespace talonar::core
