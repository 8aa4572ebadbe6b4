/*
 * Holds one conversation with the registrar and turns its outcomes into text lines and JSON
 * fields. Open comes first: it stores the port, device and speed that later line hints name.
 * Analyse then collects the amounts and flags, settles what the journal holds as pending and
 * judges the receipt, and Describe puts the result into words. Failed, Fault and PaymentFailed all
 * end in ReportFailure, so a failed command is described the same way whichever step met it.
 */
#include "session.h"

#include <charconv>
#include <cstdio>

#include "interrupt.h"
#include "core/amount_text.h"
#include "core/journal.h"
#include "core/judge.h"
#include "core/payment.h"
#include "core/number_convert.h"
#include "core/steps.h"
#include "core/texts.h"
#include "core/flag_messages.h"
#include "core/port_diagnosis.h"
#include "core/journal_file.h"
#include "core/ports.h"

namespace talonar::cli {
namespace {

// Pads to eight hex digits: 26 becomes "0x0000001A". That is ten characters and the terminator,
// which fit the buffer.
std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

// Failures are reported once the step has ended, with the command's details.
Session::Session(Report &report, core::TraceFile *trace) : report_(report), exchange_(nullptr) {
    exchange_.SetTrace(trace);
    // The exchange gets a way to ask about a signal rather than a fixed answer, so one that
    // arrives later is still seen.
    exchange_.SetStopping([] { return InterruptSignal() != 0; });
    // Always on; not open, what changes a receipt is refused by the steps.
    (void)journal_.Open(&journalProblem_);
    // Set even when the journal did not open. The exchange holds a pointer to journal_, which is
    // declared before exchange_ in the class and so is destroyed after it; keep that order.
    exchange_.SetJournal(&journal_);
}

bool Session::Open(const std::string &port, std::uint32_t speed) {
    const std::string device = core::DeviceOf(port);
    // Stored before the attempt to open, so the members describe the port last asked for, whether
    // or not it opened.
    port_ = port;
    device_ = device;
    speed_ = speed;
    // An unmapped COM name has no device to open.
    const core::Opened opened =
        device.empty() ? core::Opened{core::PortOutcome::Unmapped} : exchange_.Open(device, speed);
    if (opened.Ok()) {
        // A late answer for an earlier run must not pass for this run's.
        exchange_.VarySequence();
        // A journal that did not open does not fail Open: the reason is reported and the session
        // goes on. The reason was kept by the constructor, as nothing had been sent or reported
        // then.
        if (!journal_.IsOpen()) {
            const std::string message = core::texts::kJournalUnavailable + journalProblem_;
            report_.Complain("talonar-cli: " + message);
            report_.Object().Set("journal_error", message);
        } else {
            journal_.Note("подключение", {{"устройство", device}, {"скорость", std::to_string(speed)}});
        }
        return true;
    }

    // The diagnosis gives one message for both standard error and JSON. The JSON also carries the
    // outcome's name and the system code, so a script need not read the Russian text.
    const core::PortDiagnosis told = core::DiagnosePort(port, device, opened.outcome, opened.systemCode, speed);
    report_.Complain(told.message);
    Json &o = report_.Object();
    o.Set("error", "port");
    o.Set("message", told.message);
    o.Set("port", port);
    o.Set("device", device.empty() ? Json() : Json(device));
    o.Set("reason", core::PortOutcomeName(opened.outcome));
    o.Set("system_error", opened.systemCode);
    // A code of 0 means the system gave no error, as with an unmapped name, so the message is null
    // instead of a text for "no error".
    o.Set("system_message",
          opened.systemCode != 0 ? Json(core::journal_file::ErrorText(opened.systemCode)) : Json());
    return false;
}

// Returns whether there was a failure, so a caller can report and leave in one condition. With no
// failure nothing is printed or set.
bool Session::Failed(const std::optional<core::Failure> &failure, const char *advice) {
    if (failure) ReportFailure(failure->message, advice, *failure);
    return failure.has_value();
}

void Session::Fault(const std::string &message) {
    // Named after the last command, whose answer made no sense.
    ReportFailure(message, nullptr, core::Failure{exchange_.LastCommand(), exchange_.Flags(), message, true});
}

void Session::PaymentFailed(const core::PaymentResult &payment, const char *advice) {
    // No payment command went out before the journal or the link refused it.
    ReportFailure(payment.message, advice, core::Failure{payment.command, payment.flags, payment.message, payment.command != 0});
}

// Fills both outputs from one failure. The JSON keys "command" and "command_name" are set either
// way, to null when nothing was sent, while "advice" appears only when there is some.
void Session::ReportFailure(const std::string &message, const char *advice, const core::Failure &failure) {
    // No command went out (the journal could not be written, the link
    // refused): no command to name.
    const bool sent = failure.sent;
    const std::int32_t command = failure.command;
    const std::uint32_t flags = failure.flags;
    const std::string name = sent ? core::CommandNameUtf8(command) : std::string();
    if (sent)
        report_.Complain("Ошибка регистратора: " + message + " (команда " + std::to_string(command) + " «" + name +
                         "», флаги " + Hex8(flags) + ")");
    else
        report_.Complain("Ошибка: " + message);
    if (advice != nullptr) report_.Complain(advice);
    Json &o = report_.Object();
    o.Set("error", sent ? "registrar" : "not_sent");
    o.Set("message", message);
    o.Set("command", sent ? Json(command) : Json());
    o.Set("command_name", sent ? Json(name) : Json());
    o.Set("flags", flags);
    if (advice != nullptr) o.Set("advice", advice);
    // Lists the commands the exchange counts as completed, so a reader of the JSON can see how far
    // the work got before the failure.
    Json done = Json::Array();
    for (std::int32_t code : exchange_.Completed()) done.Push(code);
    o.Set("completed", std::move(done));
    // Comes last so that the hint follows the error it explains.
    LineHint(flags);
}

void Session::LineHint(std::uint32_t flags) {
    // The choice depends on the flags and on whether any command has completed in this session;
    // null means there is nothing to add about the line.
    const char *hint = core::texts::LineHint(flags, !exchange_.Completed().empty());
    if (hint == nullptr) return;
    const std::string line = core::PortAndDevice(port_, device_) + ", " + std::to_string(speed_) + " бод: " + hint;
    report_.Complain(line);
    Json &o = report_.Object();
    o.Set("port", port_);
    o.Set("device", device_);
    o.Set("speed", speed_);
    o.Set("hint", line);
}

std::optional<Totals> Session::TotalsOf(const core::Amounts &amounts) {
    // Either amount may be absent. Both are checked before they are dereferenced, and the fault is
    // reported here, so callers just stop on an empty result.
    if (!amounts.accumulated || !amounts.paid) {
        Fault("Неверная сумма в ответе регистратора");
        return std::nullopt;
    }
    return Totals{*amounts.accumulated, *amounts.paid};
}

std::optional<Analysis> Session::Analyse() {
    std::optional<Totals> totals;
    // The callback keeps the checked totals for use after the call. Its false answer means
    // TotalsOf has already reported the fault, and no second message is due.
    const core::Analysis analysis = core::Analyse(exchange_, [&](const core::Amounts &amounts) {
        totals = TotalsOf(amounts);
        return totals.has_value();
    });
    if (Failed(analysis.failure) || !totals) return std::nullopt;
    if (analysis.stopped) {
        report_.Object().Set("error", "interrupted");
        report_.Object().Set("message", "Прервано во время анализа");
        words_.Interrupted();
        return std::nullopt;
    }
    // Done before the judgement, so the fate of a pending command is told even when the receipt is
    // then reported as a fault.
    TellPending(analysis);
    // The same judgement as the window's.
    const core::Judgement judged = core::Judge(analysis.receiptFlags, analysis.amounts);
    if (judged.finding != core::Finding::Decided) {
        // The judgement may come without a text of its own; the general one about a wrong amount
        // then stands in.
        Fault(judged.problem != nullptr ? judged.problem : "Неверная сумма в ответе регистратора");
        return std::nullopt;
    }
    return Analysis{*totals, judged.verdict};
}

void Session::TellPending(const core::Analysis &analysis) {
    // Without an open journal there is nothing to settle, and pending_ stays null.
    if (!journal_.IsOpen()) return;
    const auto settled = core::SettlePending(journal_, device_, analysis.amounts, analysis.receiptFlags);
    for (const core::Settled &s : settled) {
        report_.Complain(core::texts::PendingText(s));
        const core::Journal::Pending &p = s.pending;
        Json pending = Json::Object();
        pending.Set("command", p.command);
        // The amount, type and earlier paid sum belong to payments; other commands get just the
        // number, time and outcome.
        if (core::IsPaymentCommand(p.command)) {
            pending.Set("amount", core::KopecksText(p.kopecks));
            // The journal's letter may match no known type, which gives null in the JSON.
            const core::PaymentType *type = core::PaymentTypeOfLetter(p.letter);
            pending.Set("type", type != nullptr ? Json(type->name) : Json());
            pending.Set("paid_before", p.before ? Json(core::KopecksText(p.before->paid)) : Json());
        }
        pending.Set("sent_at", p.sentAt);
        pending.Set("outcome", core::SettledOutcomeName(s.outcome));
        // The latest one, when a program left more than one.
        pending_ = std::move(pending);
    }
}

// Prints the text lines itself but hands the JSON back, so the caller has to put it into the
// report.
Json Session::Describe(const Analysis &a) {
    const core::Verdict &v = a.verdict;
    // The window shows no amounts for a service receipt or none.
    const bool amounts = v.kind == core::ReceiptKind::Fiscal || v.kind == core::ReceiptKind::Refund;
    Json o = Json::Object();
    o.Set("receipt", core::KindName(v.kind));
    // For other kinds of receipt the three amounts are set to null rather than left out, so a
    // script finds the same keys each time.
    o.Set("accumulated", amounts ? Json(core::KopecksText(a.accumulated)) : Json());
    o.Set("paid", amounts ? Json(core::KopecksText(a.paid)) : Json());
    o.Set("unpaid", amounts ? Json(core::KopecksText(a.Unpaid())) : Json());
    o.Set("can_cancel", v.canCancel);
    // cancelWith is read only when cancelling is allowed; otherwise the command is null here and
    // the text below says no.
    o.Set("cancel_command", v.canCancel ? Json(static_cast<int>(v.cancelWith)) : Json());
    o.Set("can_close", v.canClose);
    o.Set("advice", v.advice);
    // Unlike the amounts, this key is left out when the analysis settled nothing.
    if (!pending_.IsNull()) o.Set("pending", pending_);
    // The indicator's text, without the blank its check box carries.
    std::string kind = core::texts::IndicatorText(core::texts::IndicatorOf(v.kind));
    while (!kind.empty() && kind.back() == ' ') kind.pop_back();
    report_.Say(kind);
    if (amounts) {
        report_.Say("Накоплено по чеку: " + core::KopecksText(a.accumulated));
        report_.Say("Оплачено по чеку: " + core::KopecksText(a.paid));
        report_.Say("Неоплаченная сумма: " + core::KopecksText(a.Unpaid()));
    }
    report_.Say(std::string("Аннулировать: ") +
                (v.canCancel ? "можно (команда " + std::to_string(v.cancelWith) + ")" : "нельзя"));
    report_.Say(std::string("Оплатить и закрыть: ") + (v.canClose ? "можно" : "нельзя"));
    // With no receipt the advice is the indicator's text, said already.
    if (kind != v.advice) report_.Say(v.advice);
    return o;
}

}  // namespace talonar::cli
