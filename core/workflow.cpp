#include "core/workflow.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/amount_text.h"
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

// An amount field of the transaction status as a number; empty is 0.
std::int32_t FieldAmount(const std::string &text) { return text.empty() ? 0 : StrToInt(text); }

}  // namespace

Workflow::Workflow(View &view, std::function<void(RetData *)> callback)
    : view_(view),
      exchange_([&view](const std::string &message) { view.ShowMessage(message); },
                [this](bool busy) {
                    view_.SetBusy(busy);
                    if (!busy) TellTraceWriteError();
                },
                std::move(callback)) {}

template <typename Action>
void Workflow::Guarded(Action &&action) {
    try {
        action();
    } catch (const EConvertError &error) {
        view_.ShowError(error.what());
    }
}

void Workflow::Start() {
    SetDecimalSeparator('.');
    view_.ShowPages(false);
    view_.Select(Choice::Port, 0);
    view_.Select(Choice::Speed, texts::kDefaultSpeedItem);
}

void Workflow::StartTraceFromEnvironment() {
    const char *path = std::getenv("TALONAR_TRACE");
    if (path == nullptr || path[0] == '\0') return;
    int code = 0;
    tracePath_ = path;
    traceErrorTold_ = false;
    if (trace_.Open(path, &code)) {
        exchange_.Port().SetTrace(&trace_);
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
    portHandle_ = exchange_.Port().OpenCom(view_.Selected(Choice::Port) + 1, speeds[speed].baud);
    if (portHandle_ == -1) {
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
    knownPaid_.reset();
    view_.SetPortState(texts::kPortConnected, texts::kConnectedColour);
    for (Indicator indicator : kIndicators) view_.SetTicked(indicator, false);
    view_.SetText(Text::Accumulated, "");
    view_.SetText(Text::Paid, "");
    view_.SetText(Text::AnalysisStatus, "");
}

void Workflow::Disconnect() {
    exchange_.Port().Close();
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
            knownPaid_ = amounts.paid;
            shownPaid = AmountText(amounts.paidText);
            view_.SetText(Text::Accumulated, AmountText(amounts.accumulatedText));
            view_.SetText(Text::Paid, shownPaid);
            return true;
        });
        if (analysis.failure) {
            AnalysisFailedReport();
            return;
        }
        ShowVerdict(analysis.receiptFlags, analysis.amounts.paid, shownPaid);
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

void Workflow::ShowVerdict(std::uint32_t flags, std::optional<std::int64_t> paid, std::string shownPaid) {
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
    exchange_.ErrorCount = 0;
    // Read at the press: a refresh since the analysis unticks it.
    if (view_.Ticked(Indicator::Service)) {
        if (core::Cancel(exchange_, true)) {
            view_.ShowMessage(texts::kRegistrarError);
            view_.SetText(Text::CancelStatus, texts::kServiceNotClosed);
            view_.ShowTab(Page::Close, true);
        } else {
            view_.SetText(Text::CancelStatus, texts::kServiceClosed);
            view_.EnableCancelButton(false);
        }
        return;
    }
    if (core::Cancel(exchange_, false)) {
        view_.SetText(Text::CancelStatus, texts::kNotCancelled);
        view_.ShowMessage(texts::kNotCancelled);
        view_.ShowTab(Page::Close, true);
        view_.ShowTab(Page::Cancel, false);
        view_.SelectPage(Page::Close);
    } else {
        view_.SetText(Text::CancelStatus, texts::kCancelled);
        view_.EnableCancelButton(false);
    }
}

void Workflow::TabChanged() { Refresh(); }

void Workflow::Refresh() {
    Guarded([this] { RefreshOrThrow(); });
}

void Workflow::RefreshOrThrow() {
    if (view_.ActivePage() == Page::Cancel) return;
    Amounts amounts;
    if (ReadAmounts(exchange_, amounts)) {
        view_.ShowMessage(texts::kRegistrarError);
        view_.SetText(Text::AnalysisStatus, texts::kRefreshFailed);
        view_.SelectPage(Page::Analysis);
        return;
    }
    const std::int32_t accumulated = FieldAmount(amounts.accumulatedText);
    const std::int32_t paid = FieldAmount(amounts.paidText);
    knownPaid_ = paid;
    const std::string unpaid = KopecksText(std::int64_t{accumulated} - paid);
    view_.SetText(Text::Unpaid, unpaid);
    view_.SetText(Text::AmountToPay, unpaid);
    view_.Select(Choice::PaymentType, 0);
    view_.SetText(Text::Accumulated, "");
    view_.SetText(Text::Paid, "");
    view_.SetText(Text::AnalysisStatus, "");
    for (Indicator indicator : kIndicators) view_.SetTicked(indicator, false);
}

bool Workflow::SendPaymentAndReport() {
    exchange_.ErrorCount = 0;
    const char letter = PaymentLetterOfItem(view_.Selected(Choice::PaymentType));
    const std::string text = view_.TextOf(Text::AmountToPay);
    const PaymentAmount amount = ReadPaymentAmount(text);
    if (amount.problem == AmountProblem::NotANumber) throw NotFloatError(text);
    if (amount.problem != AmountProblem::None) {
        view_.ShowError(texts::AmountRefused(text, amount.problem));
        return false;
    }
    const PaymentResult result = SendPayment(exchange_, letter, amount.kopecks, knownPaid_);
    switch (result.outcome) {
    case PaymentOutcome::Paid:
        if (knownPaid_) *knownPaid_ += amount.kopecks;
        return true;
    case PaymentOutcome::Confirmed:
        knownPaid_ = result.paidAfter;
        return true;
    case PaymentOutcome::NotPaid:
        if (result.answerLost) knownPaid_ = result.paidAfter;
        view_.ShowMessage(texts::kRegistrarError);
        view_.SetText(Text::CloseStatus, texts::kPaymentFailed);
        return false;
    case PaymentOutcome::Unknown:
        break;
    }
    // Never a retry here: the registrar may have taken the money.
    knownPaid_ = result.paidAfter;
    view_.ShowMessage(texts::kRegistrarError);
    view_.SetText(Text::CloseStatus, texts::kPaymentNotConfirmed);
    return false;
}

void Workflow::Pay() {
    Guarded([this] {
        if (!SendPaymentAndReport()) return;
        view_.ShowMessage(texts::kSuccess);
        view_.SetText(Text::CloseStatus, texts::kPaid);
        RefreshOrThrow();
        // Paid: no longer offered for cancellation.
        view_.ShowTab(Page::Close, true);
        view_.ShowTab(Page::Cancel, false);
    });
}

void Workflow::PayAndClose() {
    Guarded([this] {
        if (!SendPaymentAndReport()) return;  // the receipt is not closed
        RefreshOrThrow();
        CloseReceipt();  // sent whatever the refresh did
    });
}

void Workflow::Close() { CloseReceipt(); }

void Workflow::CloseReceipt() {
    if (core::CloseReceipt(exchange_)) {
        view_.ShowMessage(texts::kRegistrarError);
        view_.SetText(Text::CloseStatus, texts::kCloseFailed);
    } else {
        view_.ShowMessage(texts::kSuccess);
        view_.SetText(Text::CloseStatus, texts::kPaidAndClosed);
    }
}

}  // namespace talonar::core
