#include "core/workflow.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "core/amount_text.h"
#include "core/describe.h"
#include "core/form_controls.h"
#include "core/judge.h"
#include "core/journal_file.h"
#include "core/number_convert.h"
#include "core/payment.h"
#include "core/payment_amount.h"
#include "core/payment_step.h"
#include "core/port_diagnosis.h"
#include "core/steps.h"
#include "core/texts.h"
#include "link/command_codes.h"

namespace talonar::core {

Workflow::Workflow(View &view, WindowSystem &system, ResultCallback callback,
                   const std::vector<SerialDevice> &present)
    : view_(view),
      system_(system),
      callback_(callback),
      gate_(system, [this] { stopping_ = true; }),
      exchange_(this),
      ports_(WindowPorts(present)) {
    exchange_.SetStopping([this] { return stopping_; });
    // Always on: what is sent is on disk before it goes out.
    // Set even when it did not open: then what changes a receipt is refused.
    (void)journal_.Open(&journalProblem_);
    exchange_.SetJournal(&journal_);
}

template <typename Action>
void Workflow::Guarded(Action &&action) {
    try {
        action();
    } catch (const EConvertError &error) {
        Error(error.what());
    }
}

void Workflow::Tell(const std::string &message) { Message(message); }

// The status line of the page on show says what the line waits for.
void Workflow::Started(std::int32_t command, bool readBack) {
    const Text status = view_.ActivePage() == Page::Cancel  ? Text::CancelStatus
                        : view_.ActivePage() == Page::Close ? Text::CloseStatus
                                                            : Text::AnalysisStatus;
    coveredText_ = view_.TextOf(status);
    waitingOn_ = status;
    view_.SetText(status, command == link::CodeReceiptTotal && !readBack && !paymentWaiting_.empty()
                              ? paymentWaiting_
                              : texts::Waiting(command, readBack));
    system_.SetBusy(true);
}

void Workflow::EndWaiting() {
    if (!waitingOn_) return;
    view_.SetText(*waitingOn_, coveredText_);
    waitingOn_.reset();
}

void Workflow::Await(const std::function<void()> &transaction) { gate_.Await(transaction); }

void Workflow::Record(RetData &record) {
    // The wait is over before a flag's box tells of it.
    EndWaiting();
    if (callback_ != nullptr)
        callback_(&record);
    else
        exchange_.Receive(record);
}

void Workflow::Ended() {
    EndWaiting();
    system_.SetBusy(false);
    TellTraceWriteError();
}

int Workflow::SelectedItem(Choice choice) const {
    const int item = view_.Selected(choice);
    if (item < 0 || !form::Editable(choice)) return item;
    const std::vector<std::string> items = form::Items(choice, ports_);
    if (static_cast<std::size_t>(item) >= items.size() || view_.ChoiceText(choice) != items[static_cast<std::size_t>(item)])
        return -1;
    return item;
}

void Workflow::EnablePayment(bool enabled) {
    view_.Enable(Button::Pay, enabled);
    view_.Enable(Button::PayAndClose, enabled);
}

void Workflow::NothingToSettle() {
    view_.SetText(Text::Unpaid, "");
    view_.SetText(Text::AmountToPay, "");
    EnablePayment(false);
    view_.Enable(Button::Close, false);
    view_.ShowTab(Page::Cancel, false);
}

void Workflow::Start() {
    view_.ShowPages(false);
    view_.Select(Choice::Port, 0);
    view_.Select(Choice::Speed, texts::kDefaultSpeedItem);
    if (!journal_.IsOpen()) Message(texts::kJournalUnavailable + journalProblem_);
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
    Message(texts::kTraceFailed + std::string(path) + ": " + std::strerror(code));
}

void Workflow::TellTraceWriteError() {
    if (tracePath_.empty() || traceErrorTold_) return;
    const int code = trace_.WriteError();
    if (code == 0) return;
    traceErrorTold_ = true;
    Message(texts::kTraceWriteFailed + tracePath_ + ": " + std::strerror(code) + texts::kTraceStopped);
}

// The flag decides, not the port: a failed Connect leaves it false, so the next press tries again.
void Workflow::ConnectOrDisconnect() {
    if (connected_)
        Disconnect();
    else
        Connect();
}

void Workflow::Connect() {
    const int speed = SelectedItem(Choice::Speed);
    const auto speeds = texts::Speeds();
    // A speed typed over the list: nothing to connect with.
    if (speed < 0 || static_cast<std::size_t>(speed) >= speeds.size()) return;
    // COMn is mapped now, as OpenPort maps it; an adapter opens by its path.
    // No item chosen: no device, which fails.
    const int item = SelectedItem(Choice::Port);
    const std::string port = item >= 0 && static_cast<std::size_t>(item) < ports_.size() ? ports_[item].port : "";
    const std::string device = DeviceOf(port);
    const std::uint32_t baud = speeds[static_cast<std::size_t>(speed)].baud;
    // A COM name with no device here has nothing to open.
    const Opened opened = device.empty() ? Opened{PortOutcome::Unmapped} : exchange_.Open(device, baud);
    portHandle_ = opened.handle;
    if (!opened.Ok()) {
        // Why, and what to do, as talonar-cli tells it.
        Message(DiagnosePort(port, device, opened.outcome, opened.systemCode, baud).box);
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
    for (Indicator indicator : form::kIndicators) view_.SetTicked(indicator, false);
    view_.SetText(Text::Accumulated, "");
    view_.SetText(Text::Paid, "");
    view_.SetText(Text::AnalysisStatus, "");
    // Enter now asks for the receipt's state, not to disconnect.
    view_.Focus(Button::Analyse);
}

// Reverses the locks and tabs of Connect. Ticks, amounts and the stored handle stay as they were
// until the next connect attempt replaces or clears them.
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
    Message(texts::kRegistrarError);
    view_.SetText(Text::AnalysisStatus, texts::kAnalysisFailed);
}

void Workflow::Analyse() {
    Guarded([this] {
        std::string shownPaid;
        const Analysis analysis = core::Analyse(exchange_, [&](const Amounts &amounts) {
            // Empty: no paid field at all, which no conversion reads.
            shownPaid = amounts.paidText.empty() ? "" : AmountText(amounts.paidText);
            if (amounts.Whole()) EnablePayment(true);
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
                    Message(texts::PendingText(s));
                else
                    Warning(texts::PendingText(s));
            }
        // A whole read: an outcome told before no longer stands.
        view_.SetText(Text::CancelStatus, "");
        view_.SetText(Text::CloseStatus, "");
        inDoubt_.reset();
        ShowVerdict(analysis, shownPaid);
    });
}

void Workflow::Offer(const Verdict &verdict) {
    view_.ShowTab(Page::Cancel, verdict.canCancel);
    view_.ShowTab(Page::Close, verdict.canClose);
    view_.SetText(Text::AnalysisStatus, verdict.advice);
    // Enabled when offered, never disabled here: that is the cancellation's.
    if (verdict.canCancel) view_.Enable(Button::Cancel, true);
    if (verdict.canClose) view_.Enable(Button::Close, true);
}

void Workflow::ShowVerdict(const Analysis &analysis, const std::string &shownPaid) {
    const Judgement judged = Judge(analysis.receiptFlags, analysis.amounts);
    // The indicators say what the registrar reported, both kinds included.
    const bool service = ServiceReceiptOpen(analysis.receiptFlags);
    const ReceiptKind fiscal = FiscalKindOf(analysis.receiptFlags);
    view_.SetTicked(Indicator::Service, service);
    view_.SetTicked(Indicator::Fiscal, fiscal == ReceiptKind::Fiscal);
    view_.SetTicked(Indicator::Refund, fiscal == ReceiptKind::Refund);
    view_.SetTicked(Indicator::NoReceipt, !service && fiscal == ReceiptKind::None);
    // The amounts on show belong to a fiscal or refund receipt only.
    if (!judged.ShowsAmounts()) {
        view_.SetText(Text::Accumulated, "");
        view_.SetText(Text::Paid, "");
    } else {
        view_.SetText(Text::CloseHeading, texts::CloseHeading(judged.kind));
    }
    switch (judged.finding) {
    case Finding::Decided: Offer(judged.verdict); return;
    // No amount to decide on: the conversion error of the amount on show.
    case Finding::PaidNotANumber: throw NotFloatError(shownPaid);
    case Finding::BothReceipts:
    case Finding::PaidMissing: break;
    }
    view_.ShowTab(Page::Cancel, false);
    view_.ShowTab(Page::Close, false);
    Message(judged.problem);
    view_.SetText(Text::AnalysisStatus, judged.problem);
}

void Workflow::Show(const Told &told, Text status) {
    if (told.box) gate_.Tell(*told.box, told.boxText);
    if (!told.status.empty()) view_.SetText(status, told.status);
    if (inDoubt_ == status) inDoubt_.reset();
    if (told.inDoubt) inDoubt_ = status;
}

void Workflow::Cancel() {
    // Read at the press: a refresh since the analysis unticks it.
    const ReceiptChange change =
        view_.Ticked(Indicator::Service) ? ReceiptChange::CloseService : ReceiptChange::Cancel;
    const ChangeResult result = ChangeReceipt(exchange_, change);
    Show(Describe(change, result), Text::CancelStatus);
    switch (result.outcome) {
    case ChangeOutcome::Done:
        view_.Enable(Button::Cancel, false);
        // Nothing is left to close.
        view_.ShowTab(Page::Close, false);
        return;
    case ChangeOutcome::Refused:
        view_.ShowTab(Page::Close, true);
        if (change == ReceiptChange::CloseService) return;
        // A fiscal receipt that cannot be annulled can only be closed.
        view_.ShowTab(Page::Cancel, false);
        view_.SelectPage(Page::Close);
        view_.Focus(Text::AmountToPay);
        return;
    case ChangeOutcome::Unknown:
    case ChangeOutcome::NotSent: return;
    }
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
    if (amounts.transactionClosed) {
        ShowRefreshed(amounts);
        // Until a new analysis nothing on this page can be done. A service
        // receipt has no fiscal transaction either: its cancellation stays.
        view_.SetText(Text::Unpaid, "");
        view_.SetText(Text::AmountToPay, "");
        EnablePayment(false);
        view_.Enable(Button::Close, false);
        view_.SetText(Text::CloseStatus, texts::kNoOpenReceipt);
        if (inDoubt_ == Text::CloseStatus) inDoubt_.reset();
        return;
    }
    // An amount the registrar sent that is no number: its conversion error.
    if (!amounts.accumulated) throw NotIntegerError(amounts.accumulatedText);
    if (!amounts.paid) throw NotIntegerError(amounts.paidText);
    ShowRefreshed(amounts);
    // A whole read: an outcome in doubt is settled by what it shows.
    if (inDoubt_ == Text::CloseStatus) {
        view_.SetText(Text::CloseStatus, "");
        inDoubt_.reset();
    }
    if (view_.ActivePage() == Page::Close) view_.Focus(Text::AmountToPay);
}

void Workflow::RefreshFailedReport() {
    Message(texts::kRegistrarError);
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
    for (Indicator indicator : form::kIndicators) view_.SetTicked(indicator, false);
    if (totals) EnablePayment(true);
}

std::optional<PaymentOrder> Workflow::OrderFromPage(bool thenClose) {
    // An item, or a text typed over the list that is one; anything else
    // pays nothing, never cash by default.
    const int item = SelectedItem(Choice::PaymentType);
    const std::span<const PaymentType> types = PaymentTypes();
    const PaymentType *type = item >= 0 && static_cast<std::size_t>(item) < types.size()
                                  ? &types[static_cast<std::size_t>(item)]
                                  : PaymentTypeOfItemText(view_.ChoiceText(Choice::PaymentType));
    if (type == nullptr) {
        Error(texts::PaymentTypeRefused(view_.ChoiceText(Choice::PaymentType)));
        return std::nullopt;
    }
    const std::string text = view_.TextOf(Text::AmountToPay);
    const PaymentAmount amount = ReadPaymentAmount(text);
    if (amount.problem != AmountProblem::None) {
        Error(texts::AmountRefused(text, amount.problem));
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
            EnablePayment(false);
            Error(texts::kProgramFault + settled.fault);
        }
        if (settled.closedByRegistrar) {
            const std::string said = texts::WithChange(texts::kPaidClosedByRegistrar, payment.change);
            Message(said);
            view_.SetText(Text::CloseStatus, said);
            // Nothing is left to pay, close or cancel on it.
            NothingToSettle();
        }
        return true;
    case PaymentOutcome::NotSent: NotSentReport(payment); return false;
    case PaymentOutcome::NotPaid: Show(Describe(payment), Text::CloseStatus); return false;
    case PaymentOutcome::Unknown: break;
    }
    // Nothing offers the same payment again until the amounts are read anew.
    Show(Describe(payment), Text::CloseStatus);
    // What is left unpaid is not known either.
    view_.SetText(Text::Unpaid, "");
    view_.SetText(Text::AmountToPay, "");
    EnablePayment(false);
    return false;
}

void Workflow::NotSentReport(const PaymentResult &payment) {
    switch (payment.notSent) {
    case NotSentReason::Amount:
        Error(texts::AmountRefused(view_.TextOf(Text::AmountToPay), payment.amountProblem,
                                   payment.before ? payment.before->Unpaid() : 0));
        return;
    case NotSentReason::ReadFailed:
        // The reading's own message has been told.
        RefreshFailedReport();
        return;
    default: break;
    }
    Show(Describe(payment), Text::CloseStatus);
    if (payment.notSent == NotSentReason::NothingOwed) {
        // The reference is the freshest: it shows nothing to pay.
        view_.SetText(Text::Unpaid, KopecksText(payment.before->Unpaid()));
        view_.SetText(Text::AmountToPay, "");
    }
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
        hooks.sending = [this, &order](const PaymentResult &payment) {
            paymentWaiting_ = texts::WaitingForPayment(payment.kopecks, order->letter);
        };
        hooks.paid = [this](const PaymentResult &payment) {
            // Told before anything that can still fail.
            Message(texts::WithChange(texts::kSuccess, payment.change));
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
    // Unlike RefreshOrThrow, unreadable amounts do not throw here: ShowRefreshed empties the
    // fields, and no conversion error covers up a payment that went through.
    ShowRefreshed(after.amounts);
}

void Workflow::PayAndClose() {
    Guarded([this] {
        const auto order = OrderFromPage(true);
        if (!order) return AfterPayment();
        SettleHooks hooks;
        hooks.sending = [this, &order](const PaymentResult &payment) {
            paymentWaiting_ = texts::WaitingForPayment(payment.kopecks, order->letter);
        };
        hooks.paid = [this](const PaymentResult &payment) {
            view_.SetText(Text::CloseStatus, texts::WithChange(texts::kPaid, payment.change));
        };
        hooks.refreshed = [this](const Refreshed &after) { ShowRefreshedAfterPayment(after); };
        const Settlement settled = Settle(exchange_, *order, hooks);
        if (Settled(settled) && settled.close) ShowClose(*settled.close, true, settled.payment.change);
        AfterPayment();
    });
}

void Workflow::Close() { ShowClose(ChangeReceipt(exchange_, ReceiptChange::Close), false, std::nullopt); }

void Workflow::ShowClose(const ChangeResult &close, bool afterPayment, std::optional<std::int64_t> changeDue) {
    Show(Describe(ReceiptChange::Close, close, afterPayment, changeDue), Text::CloseStatus);
    if (close.outcome == ChangeOutcome::Done) NothingToSettle();
}

}  // namespace talonar::core
