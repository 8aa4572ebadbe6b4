#include "core/workflow.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "core/amount_text.h"
#include "core/journal_file.h"
#include "core/number_convert.h"
#include "core/payment.h"
#include "core/payment_amount.h"
#include "core/payment_step.h"
#include "core/steps.h"
#include "core/texts.h"

namespace talonar::core {
namespace {

constexpr Indicator kIndicators[] = {Indicator::NoReceipt, Indicator::Service, Indicator::Fiscal,
                                     Indicator::Refund};

}  // namespace

Workflow::Workflow(View &view, std::function<void(RetData *)> callback,
                   const std::vector<SerialDevice> &present)
    : view_(view),
      exchange_([&view](const std::string &message) { view.ShowMessage(message); },
                [this](bool busy) {
                    view_.SetBusy(busy);
                    if (!busy) TellTraceWriteError();
                },
                std::move(callback), [&view](const std::function<void()> &job) { RunAwaited(job, view); }),
      ports_(WindowPorts(present)) {
    exchange_.SetStopping([this] { return stopping_; });
    // Always on: what is sent is on disk before it goes out.
    // Set even when it did not open: then what changes a receipt is refused.
    (void)journal_.Open(&journalProblem_);
    exchange_.SetJournal(&journal_);
}

void Workflow::Stop() { stopping_ = true; }

template <typename Action>
void Workflow::Guarded(Action &&action) {
    try {
        action();
    } catch (const EConvertError &error) {
        view_.ShowError(error.what());
    }
}

void Workflow::Start() {
    view_.ShowPages(false);
    view_.Select(Choice::Port, 0);
    view_.Select(Choice::Speed, texts::kDefaultSpeedItem);
    if (!journal_.IsOpen()) view_.ShowMessage(texts::kJournalUnavailable + journalProblem_);
}

void Workflow::StartTraceFromEnvironment() {
    // UTF-8 on every system, whatever its code page.
    const std::string path = journal_file::Environment("TALONAR_TRACE");
    if (path.empty()) {
        // None asked for: the one that is always on, for support.
        if (trace_.OpenBesideJournal()) exchange_.SetTrace(&trace_);
        return;
    }
    int code = 0;
    tracePath_ = path;
    traceErrorTold_ = false;
    if (trace_.Open(path, &code)) {
        exchange_.SetTrace(&trace_);
        return;
    }
    view_.ShowMessage(texts::kTraceFailed + std::string(path) + ": " + std::strerror(code));
}

void Workflow::TellTraceWriteError() {
    if (tracePath_.empty() || traceErrorTold_) return;
    const int code = trace_.WriteError();
    if (code == 0) return;
    traceErrorTold_ = true;
    view_.ShowMessage(texts::kTraceWriteFailed + tracePath_ + ": " + std::strerror(code) + texts::kTraceStopped);
}

void Workflow::ConnectOrDisconnect() {
    if (connected_)
        Disconnect();
    else
        Connect();
}

void Workflow::Connect() {
    const int speed = view_.Selected(Choice::Speed);
    const auto speeds = texts::Speeds();
    // A speed typed over the list: nothing to connect with.
    if (speed < 0 || static_cast<std::size_t>(speed) >= speeds.size()) return;
    // COMn is mapped now, as OpenPort maps it; an adapter opens by its path.
    // No item chosen: no device, which fails.
    const int item = view_.Selected(Choice::Port);
    const std::string port = item >= 0 && static_cast<std::size_t>(item) < ports_.size() ? ports_[item].port : "";
    const Opened opened = exchange_.Open(DeviceOf(port), speeds[speed].baud);
    portHandle_ = opened.handle;
    if (!opened.Ok()) {
        view_.ShowMessage(texts::kPortFailed);
        return;
    }
    view_.ShowPages(true);
    view_.ShowTab(Page::Cancel, false);
    view_.ShowTab(Page::Close, false);
    view_.EnableChoice(Choice::Port, false);
    view_.EnableChoice(Choice::Speed, false);
    view_.SetText(Text::ConnectButton, texts::kDisconnect);
    connected_ = true;
    // A late answer from an earlier run must not pass for this run's.
    exchange_.VarySequence();
    view_.SetPortState(texts::kPortConnected, texts::kConnectedColour);
    for (Indicator indicator : kIndicators) view_.SetTicked(indicator, false);
    view_.SetText(Text::Accumulated, "");
    view_.SetText(Text::Paid, "");
    view_.SetText(Text::AnalysisStatus, "");
}

void Workflow::Disconnect() {
    exchange_.Close();
    view_.SetText(Text::ConnectButton, texts::kConnect);
    view_.ShowPages(false);
    view_.ShowTab(Page::Cancel, false);
    view_.ShowTab(Page::Close, false);
    view_.EnableChoice(Choice::Port, true);
    view_.EnableChoice(Choice::Speed, true);
    connected_ = false;
    view_.SetPortState(texts::kPortDisconnected, texts::kDisconnectedColour);
}

void Workflow::AnalysisFailedReport() {
    view_.ShowMessage(texts::kRegistrarError);
    view_.SetText(Text::AnalysisStatus, texts::kAnalysisFailed);
}

void Workflow::Analyse() {
    Guarded([this] {
        std::string shownPaid;
        const Analysis analysis = core::Analyse(exchange_, [&](const Amounts &amounts) {
            // Empty: no paid field at all, which no conversion reads.
            shownPaid = amounts.paidText.empty() ? "" : AmountText(amounts.paidText);
            if (amounts.Whole()) view_.EnablePayment(true);
            // A missing amount is unknown: shown empty, never as 0.00.
            view_.SetText(Text::Accumulated,
                          amounts.accumulatedText.empty() ? "" : AmountText(amounts.accumulatedText));
            view_.SetText(Text::Paid, shownPaid);
            return true;
        });
        if (analysis.Failed()) {
            AnalysisFailedReport();
            return;
        }
        if (analysis.stopped) return;  // the window is closing
        // What an earlier run left unsettled on this device, before the result.
        if (journal_.IsOpen())
            for (const auto &s : SettlePending(journal_, exchange_.Device(), analysis.amounts, analysis.receiptFlags)) {
                if (s.Known())
                    view_.ShowMessage(texts::PendingText(s));
                else
                    view_.ShowWarning(texts::PendingText(s));
            }
        ShowVerdict(analysis.receiptFlags, analysis.amounts.paid, shownPaid, analysis.amounts.paidText.empty());
    });
}

void Workflow::Offer(ReceiptKind kind, bool nothingPaid) {
    const Verdict verdict = Decide(kind, nothingPaid);
    view_.ShowTab(Page::Cancel, verdict.canCancel);
    view_.ShowTab(Page::Close, verdict.canClose);
    view_.SetText(Text::AnalysisStatus, verdict.advice);
    // Enabled when offered, never disabled here: that is the cancellation's.
    if (verdict.canCancel) view_.EnableCancelButton(true);
}

void Workflow::ShowVerdict(std::uint32_t flags, std::optional<std::int64_t> paid, std::string shownPaid,
                           bool paidMissing) {
    // Each kind in turn, as the registrar's bits say; a service receipt
    // empties the amounts on show.
    const bool service = ServiceReceiptOpen(flags);
    view_.SetTicked(Indicator::Service, service);
    if (service) {
        view_.SetText(Text::Accumulated, "");
        view_.SetText(Text::Paid, "");
        shownPaid.clear();
        paid.reset();
        Offer(ReceiptKind::Service, true);
    }
    const ReceiptKind fiscal = FiscalKindOf(flags);
    for (ReceiptKind kind : {ReceiptKind::Refund, ReceiptKind::Fiscal}) {
        const Indicator indicator = texts::IndicatorOf(kind);
        if (fiscal != kind) {
            view_.SetTicked(indicator, false);
            continue;
        }
        view_.SetText(Text::CloseHeading, texts::CloseHeading(kind));
        view_.SetTicked(indicator, true);
        // No paid amount in the answer: whether anything is paid is not
        // known, so nothing is offered.
        if (paidMissing) {
            view_.ShowTab(Page::Cancel, false);
            view_.ShowTab(Page::Close, false);
            view_.ShowMessage(texts::kPaidMissing);
            view_.SetText(Text::AnalysisStatus, texts::kPaidMissing);
            continue;
        }
        // No amount to decide on (a paid field that is no whole number, or
        // a service and a fiscal receipt at once): the conversion error of
        // the amount on show.
        if (!paid) throw NotFloatError(shownPaid);
        Offer(kind, *paid == 0);
    }
    const bool any = service || fiscal != ReceiptKind::None;
    view_.SetTicked(Indicator::NoReceipt, !any);
    if (!any) {
        Offer(ReceiptKind::None, true);
        view_.SetText(Text::Accumulated, "");
        view_.SetText(Text::Paid, "");
    }
}

void Workflow::Cancel() {
    // Read at the press: a refresh since the analysis unticks it.
    if (view_.Ticked(Indicator::Service)) {
        switch (ChangeReceipt(exchange_, ReceiptChange::CloseService).outcome) {
        case ChangeOutcome::Done:
            view_.SetText(Text::CancelStatus, texts::kServiceClosed);
            view_.EnableCancelButton(false);
            break;
        case ChangeOutcome::Refused:
            view_.ShowMessage(texts::kRegistrarError);
            view_.SetText(Text::CancelStatus, texts::kServiceNotClosed);
            view_.ShowTab(Page::Close, true);
            break;
        case ChangeOutcome::Unknown: NotConfirmed(Text::CancelStatus); break;
        case ChangeOutcome::NotSent: view_.SetText(Text::CancelStatus, texts::kJournalFailed); break;
        }
        return;
    }
    switch (ChangeReceipt(exchange_, ReceiptChange::Cancel).outcome) {
    case ChangeOutcome::Done:
        view_.SetText(Text::CancelStatus, texts::kCancelled);
        view_.EnableCancelButton(false);
        break;
    case ChangeOutcome::Refused:
        view_.SetText(Text::CancelStatus, texts::kNotCancelled);
        view_.ShowMessage(texts::kNotCancelled);
        view_.ShowTab(Page::Close, true);
        view_.ShowTab(Page::Cancel, false);
        view_.SelectPage(Page::Close);
        break;
    case ChangeOutcome::Unknown: NotConfirmed(Text::CancelStatus); break;
    case ChangeOutcome::NotSent: view_.SetText(Text::CancelStatus, texts::kJournalFailed); break;
    }
}

void Workflow::NotConfirmed(Text status) {
    view_.ShowMessage(texts::kChangeNotConfirmed);
    view_.SetText(status, texts::kChangeNotConfirmed);
}

void Workflow::Refresh() {
    Guarded([this] { RefreshOrThrow(); });
}

void Workflow::RefreshOrThrow() {
    if (view_.ActivePage() == Page::Cancel) return;
    Amounts amounts;
    if (ReadAmounts(exchange_, amounts).Failed()) {
        RefreshFailedReport();
        return;
    }
    // An amount the registrar sent that is no number: its conversion error.
    if (!amounts.accumulated) throw NotIntegerError(amounts.accumulatedText);
    if (!amounts.paid) throw NotIntegerError(amounts.paidText);
    ShowRefreshed(amounts);
}

void Workflow::RefreshFailedReport() {
    view_.ShowMessage(texts::kRegistrarError);
    view_.SetText(Text::AnalysisStatus, texts::kRefreshFailed);
    view_.SelectPage(Page::Analysis);
}

void Workflow::ShowRefreshed(const Amounts &amounts) {
    const std::optional<Totals> totals = amounts.Whole();
    // Unknown amounts offer nothing to pay.
    const std::string unpaid = totals ? KopecksText(totals->Unpaid()) : "";
    view_.SetText(Text::Unpaid, unpaid);
    view_.SetText(Text::AmountToPay, unpaid);
    view_.Select(Choice::PaymentType, 0);
    view_.SetText(Text::Accumulated, "");
    view_.SetText(Text::Paid, "");
    view_.SetText(Text::AnalysisStatus, "");
    for (Indicator indicator : kIndicators) view_.SetTicked(indicator, false);
    if (totals) view_.EnablePayment(true);
}

std::optional<PaymentOrder> Workflow::OrderFromPage(bool thenClose) {
    // An item, or a text typed over the list that is one; anything else
    // pays nothing, never cash by default.
    const int item = view_.Selected(Choice::PaymentType);
    const std::span<const PaymentType> types = PaymentTypes();
    const PaymentType *type = item >= 0 && static_cast<std::size_t>(item) < types.size()
                                  ? &types[static_cast<std::size_t>(item)]
                                  : PaymentTypeOfItemText(view_.ChoiceText(Choice::PaymentType));
    if (type == nullptr) {
        view_.ShowError(texts::PaymentTypeRefused(view_.ChoiceText(Choice::PaymentType)));
        return std::nullopt;
    }
    const std::string text = view_.TextOf(Text::AmountToPay);
    const PaymentAmount amount = ReadPaymentAmount(text);
    if (amount.problem != AmountProblem::None) {
        view_.ShowError(texts::AmountRefused(text, amount.problem));
        return std::nullopt;
    }
    return PaymentOrder{type->letter, amount.kopecks, thenClose};
}

bool Workflow::Settled(const Settlement &settled) {
    const PaymentResult &payment = settled.payment;
    switch (payment.outcome) {
    case PaymentOutcome::Paid:
    case PaymentOutcome::Confirmed:
        if (!settled.fault.empty()) {
            // Paid, but what it left is not known: nothing is offered again.
            view_.SetText(Text::Unpaid, "");
            view_.SetText(Text::AmountToPay, "");
            view_.EnablePayment(false);
            view_.ShowError(texts::kProgramFault + settled.fault);
        }
        if (settled.closedByRegistrar) {
            const std::string said = texts::WithChange(texts::kPaidClosedByRegistrar, payment.change);
            view_.ShowMessage(said);
            view_.SetText(Text::CloseStatus, said);
            // Nothing is left to pay or to cancel on it.
            view_.SetText(Text::Unpaid, "");
            view_.SetText(Text::AmountToPay, "");
            view_.EnablePayment(false);
        }
        return true;
    case PaymentOutcome::NotSent: NotSentReport(payment); return false;
    case PaymentOutcome::NotPaid:
        view_.ShowMessage(texts::kRegistrarError);
        view_.SetText(Text::CloseStatus, texts::kPaymentFailed);
        return false;
    case PaymentOutcome::Unknown: break;
    }
    // Never a retry here: the registrar may have taken the money. Nothing
    // offers the same payment again until the amounts are read anew.
    view_.ShowWarning(texts::PaymentInDoubt(payment.kopecks, payment.before ? payment.before->paid : 0));
    view_.SetText(Text::CloseStatus, texts::kPaymentNotConfirmed);
    view_.SetText(Text::AmountToPay, "");
    view_.EnablePayment(false);
    return false;
}

void Workflow::NotSentReport(const PaymentResult &payment) {
    switch (payment.notSent) {
    case NotSentReason::Amount:
        view_.ShowError(texts::AmountRefused(view_.TextOf(Text::AmountToPay), payment.amountProblem,
                                             payment.before ? payment.before->Unpaid() : 0));
        return;
    case NotSentReason::ReadFailed:
        // The reading's own message has been told.
        RefreshFailedReport();
        return;
    case NotSentReason::ReceiptClosed:
        view_.ShowMessage(texts::kPaymentNotSentClosed);
        view_.SetText(Text::CloseStatus, texts::kPaymentNotSentClosed);
        return;
    case NotSentReason::NothingOwed:
        view_.ShowMessage(texts::kPaymentNotSentNothingOwed);
        view_.SetText(Text::CloseStatus, texts::kPaymentNotSentNothingOwed);
        // The reference is the freshest: it shows nothing to pay.
        view_.SetText(Text::Unpaid, KopecksText(payment.before->Unpaid()));
        view_.SetText(Text::AmountToPay, "");
        return;
    case NotSentReason::Unreadable:
        view_.ShowMessage(texts::kPaymentNotSentUnreadable);
        view_.SetText(Text::CloseStatus, texts::kPaymentNotSentUnreadable);
        return;
    case NotSentReason::JournalFailed:
        view_.ShowMessage(payment.message);
        view_.SetText(Text::CloseStatus, payment.message);
        return;
    case NotSentReason::Stopped:
    case NotSentReason::LinkRefused:
    case NotSentReason::NotWritten:  // its message has been told
    case NotSentReason::None: break;
    }
    view_.ShowMessage(texts::kRegistrarError);
    view_.SetText(Text::CloseStatus, texts::kPaymentFailed);
}

void Workflow::AfterPayment() {
    // Whatever came of it, no keystroke pays again: the focus leaves the
    // payment buttons for the amount.
    if (view_.ActivePage() == Page::Close) view_.Focus(Text::AmountToPay);
}

void Workflow::Pay() {
    Guarded([this] {
        const auto order = OrderFromPage(false);
        if (!order) return AfterPayment();
        SettleHooks hooks;
        hooks.paid = [this](const PaymentResult &payment) {
            // Told before anything that can still fail.
            view_.ShowMessage(texts::WithChange(texts::kSuccess, payment.change));
            view_.SetText(Text::CloseStatus, texts::WithChange(texts::kPaid, payment.change));
        };
        hooks.refreshed = [this](const Refreshed &after) { ShowRefreshedAfterPayment(after); };
        const Settlement settled = Settle(exchange_, *order, hooks);
        if (Settled(settled)) {
            // Paid: no longer offered for cancellation.
            view_.ShowTab(Page::Close, true);
            view_.ShowTab(Page::Cancel, false);
        }
        AfterPayment();
    });
}

void Workflow::ShowRefreshedAfterPayment(const Refreshed &after) {
    if (after.Failed()) {
        // What was just paid is not offered again.
        view_.SetText(Text::Unpaid, "");
        view_.SetText(Text::AmountToPay, "");
        RefreshFailedReport();
        return;
    }
    ShowRefreshed(after.amounts);
}

void Workflow::PayAndClose() {
    Guarded([this] {
        const auto order = OrderFromPage(true);
        if (!order) return AfterPayment();
        SettleHooks hooks;
        hooks.paid = [this](const PaymentResult &payment) {
            view_.SetText(Text::CloseStatus, texts::WithChange(texts::kPaid, payment.change));
        };
        hooks.refreshed = [this](const Refreshed &after) { ShowRefreshedAfterPayment(after); };
        const Settlement settled = Settle(exchange_, *order, hooks);
        if (Settled(settled) && settled.close) {
            const std::optional<std::int64_t> change = settled.payment.change;
            ShowClose(*settled.close, texts::WithChange(texts::kPaidAndClosed, change),
                      texts::WithChange(std::string(texts::kPaid) + " " + texts::kCloseFailed, change));
        }
        AfterPayment();
    });
}

void Workflow::Close() {
    ShowClose(ChangeReceipt(exchange_, ReceiptChange::Close), texts::kPaidAndClosed, texts::kCloseFailed);
}

void Workflow::ShowClose(const ChangeResult &close, const std::string &closed, const std::string &failed) {
    switch (close.outcome) {
    case ChangeOutcome::Done:
        view_.ShowMessage(texts::kSuccess);
        view_.SetText(Text::CloseStatus, closed);
        return;
    case ChangeOutcome::Refused:
        view_.ShowMessage(texts::kRegistrarError);
        view_.SetText(Text::CloseStatus, failed);
        return;
    case ChangeOutcome::Unknown: NotConfirmed(Text::CloseStatus); return;
    case ChangeOutcome::NotSent: view_.SetText(Text::CloseStatus, texts::kJournalFailed); return;
    }
}

}  // namespace talonar::core
