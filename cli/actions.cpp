#include "actions.h"

#include "core/amount_text.h"
#include "core/describe.h"
#include "core/journal.h"
#include "core/payment.h"
#include "core/payment_step.h"
#include "core/port_diagnosis.h"
#include "core/ports.h"
#include "core/steps.h"
#include "core/search.h"
#include "core/texts.h"

namespace talonar::cli {
namespace {

namespace texts = core::texts;

// Refuses a command that the open receipt does not allow: the analysis goes
// with it, and nothing more is sent.
int Refuse(Report &report, Json status, const Analysis &a, const std::string &what) {
    // Text and JSON carry the same message, so a script sees the same advice as the operator; only
    // the text gets the "Отказ." prefix.
    const std::string message = what + ": " + a.verdict.advice;
    report.Complain("Отказ. " + message);
    Json &o = report.Object();
    o.Set("error", "refused");
    o.Set("message", message);
    o.Set("status", std::move(status));
    return ExitRefused;
}

// These words appear as "outcome" in the JSON, so changing one changes the output format. The
// switch has no default, which lets a compiler warn when a new enumerator is not handled.
const char *PaymentOutcomeName(core::PaymentOutcome outcome) {
    switch (outcome) {
    case core::PaymentOutcome::Paid: return "paid";
    case core::PaymentOutcome::Confirmed: return "confirmed";
    case core::PaymentOutcome::NotPaid: return "not_paid";
    case core::PaymentOutcome::NotSent: return "not_sent";
    case core::PaymentOutcome::Unknown: break;
    }
    return "unknown";
}

// Reports a change of the receipt (39, 56, 57) that was not done: refused,
// or its outcome unknown, with the advice the window's status line gives.
int ChangeFailed(Session &session, const core::ChangeResult &change, const core::Told &told) {
    // Not sent: the journal's failure is the message, and all of it.
    const char *advice = change.outcome == core::ChangeOutcome::NotSent ? nullptr : told.status.c_str();
    // No failure of the command's own: the program failed while it was out.
    if (!session.Failed(change.failure, advice)) session.Fault(told.status);
    return ExitRegistrar;
}

// A change done: its message, and a word when only the status read back showed it.
void ChangeDone(Report &report, const core::ChangeResult &change, const std::string &message) {
    if (change.answerLost) {
        report.Say(texts::kChangeConfirmed);
        report.Object().Set("answer_lost", true);
    }
    report.Say(message);
    report.Object().Set("message", message);
}

// Reports the close (56) sent after a payment, or alone.
int ReportClose(Session &session, Report &report, const core::ChangeResult &close, bool afterPayment = false,
                std::optional<std::int64_t> changeDue = std::nullopt) {
    const core::Told told = core::Describe(core::ReceiptChange::Close, close, afterPayment, changeDue);
    if (close.outcome != core::ChangeOutcome::Done) {
        // Refused: not closed; unknown: nobody knows.
        report.Object().Set("closed", close.outcome == core::ChangeOutcome::Unknown ? Json() : Json(false));
        return ChangeFailed(session, close, told);
    }
    report.Object().Set("closed", true);
    ChangeDone(report, close, told.said);
    return ExitDone;
}

// The analysis for a command that needs what `allowed` names of it: it goes
// into the report as "status" and, when allowed, into `analysis`. Anything
// but ExitDone ends the command with that status, nothing more sent.
int AnalyseFor(Session &session, Report &report, bool core::Verdict::*allowed, const char *refusal,
               std::optional<Analysis> &analysis) {
    analysis = session.Analyse();
    if (!analysis) return ExitRegistrar;
    Json status = session.Describe(*analysis);
    if (!(analysis->verdict.*allowed)) return Refuse(report, std::move(status), *analysis, refusal);
    report.Object().Set("status", std::move(status));
    // Stopping: nothing that changes the receipt starts.
    if (session.Exchange().Stopping()) return session.Words().Interrupted();
    return ExitDone;
}

// The payment's own part of the report.
Json PaymentJson(const core::PaymentType &type, const std::string &amount, const core::PaymentResult *result) {
    Json payment = Json::Object();
    payment.Set("type", type.name);
    payment.Set("letter", std::string(1, type.letter));
    payment.Set("amount", amount);
    if (result != nullptr && result->answerLost) {
        payment.Set("answer_lost", true);
        payment.Set("outcome", PaymentOutcomeName(result->outcome));
    }
    if (result != nullptr && result->change) payment.Set("change", core::KopecksText(*result->change));
    return payment;
}

// An amount the receipt cannot settle: a usage error.
int AmountRefused(Report &report, const Options &options, std::int64_t kopecks, core::AmountProblem problem,
                  std::int64_t unpaid) {
    // Repeats the amount as the user typed it; without typed text the kopecks are formatted
    // instead.
    const std::string typed = options.amountText.empty() ? core::KopecksText(kopecks) : options.amountText;
    const std::string message = core::texts::AmountRefused(typed, problem, unpaid);
    report.Complain("talonar-cli: " + message);
    report.Object().Set("error", "usage");
    report.Object().Set("message", message);
    return ExitUsage;
}

// Nothing is owed on the receipt: nothing is paid.
int NothingOwed(Report &report, const std::string &message) {
    report.Complain("Отказ. " + message);
    report.Object().Set("error", "refused");
    report.Object().Set("message", message);
    return ExitRefused;
}

// Reports a payment that did not go through, or whose outcome is unknown.
int PaymentNotDone(Session &session, Report &report, const core::PaymentResult &paid, const Options &options) {
    const core::Told told = core::Describe(paid);
    switch (paid.notSent) {
    case core::NotSentReason::Amount:
        return AmountRefused(report, options, paid.kopecks, paid.amountProblem, paid.before->Unpaid());
    case core::NotSentReason::ReadFailed:
        session.Failed(paid.readFailure, told.status.c_str());
        return ExitRegistrar;
    case core::NotSentReason::NothingOwed: {
        report.Object().Set("unpaid", core::KopecksText(paid.before->Unpaid()));
        return NothingOwed(report, told.status);
    }
    case core::NotSentReason::ReceiptClosed:
    case core::NotSentReason::Unreadable:
    case core::NotSentReason::JournalFailed:
        session.Fault(told.status);
        return ExitRegistrar;
    case core::NotSentReason::Stopped: return session.Words().Interrupted();
    default: break;
    }
    const bool unknown = paid.outcome == core::PaymentOutcome::Unknown;
    session.PaymentFailed(paid, told.status.c_str());
    if (!paid.fault.empty()) {
        report.Complain("talonar-cli: " + paid.fault);
        report.Object().Set("fault", paid.fault);
    }
    if (unknown && paid.before) {
        report.Complain(texts::PaymentInDoubtDetail(paid.kopecks, paid.before->paid));
        report.Object().Set("paid_before", core::KopecksText(paid.before->paid));
    }
    return ExitRegistrar;
}

// One port's part of what find tells: a line for each speed that answered,
// each also added to `found`, or why none did (a missing device only when
// `missingIsNews`); returns the port's entry of "ports".
Json DescribeSearch(Report &report, const std::string &port, const std::string &device,
                    const core::PortSearch &search, bool missingIsNews, Json &found) {
    const std::string where = core::PortAndDevice(port, device);
    Json entry = Json::Object();
    entry.Set("port", port);
    entry.Set("device", device);
    entry.Set("outcome", core::PortOutcomeName(search.outcome));
    Json answered = Json::Array();
    for (std::uint32_t speed : search.answered) {
        answered.Push(speed);
        Json hit = Json::Object();
        hit.Set("port", port);
        hit.Set("device", device);
        hit.Set("speed", speed);
        found.Push(std::move(hit));
        report.Say("Регистратор найден: " + where + ", " + std::to_string(speed) + " бод");
    }
    entry.Set("speeds", std::move(answered));
    if (search.outcome != core::PortOutcome::Found) {
        const std::string why = core::DiagnosePort(port, device, search.outcome, search.systemCode, 0).reason;
        entry.Set("message", why);
        if (search.outcome != core::PortOutcome::Missing || missingIsNews)
            report.Complain("Порт " + where + ": " + why);
    }
    return entry;
}

}  // namespace

int RunStatus(Session &session, Report &report) {
    const auto analysis = session.Analyse();
    if (!analysis) return ExitRegistrar;
    // Here the description becomes the whole report object, while the changing commands nest it
    // under "status".
    report.Object() = session.Describe(*analysis);
    return ExitDone;
}

int RunCancel(Session &session, Report &report) {
    std::optional<Analysis> analysis;
    if (const int exit = AnalyseFor(session, report, &core::Verdict::canCancel, "Аннулировать невозможно",
                                    analysis);
        exit != ExitDone)
        return exit;
    const core::Verdict &v = analysis->verdict;

    const core::ReceiptChange change =
        v.kind == core::ReceiptKind::Service ? core::ReceiptChange::CloseService : core::ReceiptChange::Cancel;
    session.Words().BeforeChange();
    const core::ChangeResult cancel = core::ChangeReceipt(session.Exchange(), change);
    const core::Told told = core::Describe(change, cancel);
    if (cancel.outcome != core::ChangeOutcome::Done) return ChangeFailed(session, cancel, told);
    report.Object().Set("sent", static_cast<int>(v.cancelWith));
    ChangeDone(report, cancel, told.status);
    return ExitDone;
}

int RunPay(Session &session, Report &report, const Options &options) {
    std::optional<Analysis> analysis;
    if (const int exit = AnalyseFor(session, report, &core::Verdict::canClose, "Оплата невозможна", analysis);
        exit != ExitDone)
        return exit;

    if (analysis->Unpaid() <= 0) {
        // Nothing left to pay, whatever amount was given: only the close,
        // when asked for, goes out.
        if (options.close) {
            session.Words().BeforeChange();
            return ReportClose(session, report, core::ChangeReceipt(session.Exchange(), core::ReceiptChange::Close));
        }
        return NothingOwed(report, std::string("Оплата невозможна: ") + texts::kNothingToPay);
    }
    const core::PaymentType &type = *options.paymentType;
    // Without --amount, what the totals read just before the payment leave
    // unpaid; the step checks the amount again on them.
    const core::PaymentOrder order{type.letter, options.amount, options.close};
    if (options.amount)
        if (const auto problem = core::Fits(order, *options.amount, analysis->Unpaid());
            problem != core::AmountProblem::None)
            return AmountRefused(report, options, *options.amount, problem, analysis->Unpaid());
    session.Words().BeforeReference();

    std::string amountText;
    core::SettleHooks hooks;
    hooks.sending = [&](const core::PaymentResult &payment) {
        amountText = core::KopecksText(payment.kopecks);
        report.Say("Оплата: " + std::string(type.item) + ", " + amountText);
        report.Object().Set("payment", PaymentJson(type, amountText, nullptr));
        session.Words().BeforePayment(PaymentJson(type, amountText, nullptr));
    };
    hooks.paid = [&](const core::PaymentResult &paid) {
        report.Object().Set("payment", PaymentJson(type, amountText, &paid));
        if (paid.outcome == core::PaymentOutcome::Confirmed) report.Say(texts::kPaymentConfirmed);
        report.Say(texts::kPaid);
        if (paid.change) {
            report.Say(texts::WithChange("", paid.change));
            report.Object().Set("change", core::KopecksText(*paid.change));
        }
        session.Words().AfterPayment();
    };
    hooks.refreshed = [&](const core::Refreshed &after) {
        const auto totals = after.amounts.Whole();
        if (after.Failed() || !totals) {
            // Paid all the same: the new unpaid amount is just not known.
            report.Object().Set("unpaid", Json());
            report.Complain(texts::kRefreshFailed);
            return;
        }
        const std::string unpaid = core::KopecksText(totals->Unpaid());
        report.Object().Set("unpaid", unpaid);
        report.Say("Неоплаченная сумма: " + unpaid);
    };
    hooks.closing = [&] { session.Words().BeforeCloseAfterPayment(); };
    const core::Settlement settled = core::Settle(session.Exchange(), order, hooks);
    const core::PaymentResult &paid = settled.payment;
    if (!core::WentThrough(paid.outcome)) {
        if (!amountText.empty()) report.Object().Set("payment", PaymentJson(type, amountText, &paid));
        return PaymentNotDone(session, report, paid, options);
    }
    if (!settled.fault.empty()) {
        report.Object().Set("unpaid", Json());
        report.Object().Set("fault", settled.fault);
        report.Complain(texts::kProgramFault + settled.fault);
    }
    if (settled.closedByRegistrar) {
        const std::string message = texts::WithChange(texts::kPaidClosedByRegistrar, paid.change);
        report.Say(texts::kPaidClosedByRegistrar);
        report.Object().Set("closed", true);
        report.Object().Set("closed_by", "registrar");
        report.Object().Set("message", message);
        return ExitDone;
    }
    if (settled.close) {
        return ReportClose(session, report, *settled.close, true, paid.change);
    }
    // No close was sent: not asked for, stopped, or the program failed.
    report.Object().Set("closed", false);
    report.Object().Set("message", texts::WithChange(texts::kPaid, paid.change));
    if (settled.stopped) return session.Words().Interrupted();
    return settled.fault.empty() ? ExitDone : ExitRegistrar;
}

int RunClose(Session &session, Report &report) {
    std::optional<Analysis> analysis;
    if (const int exit = AnalyseFor(session, report, &core::Verdict::canClose, "Закрыть невозможно", analysis);
        exit != ExitDone)
        return exit;
    session.Words().BeforeChange();
    return ReportClose(session, report, core::ChangeReceipt(session.Exchange(), core::ReceiptChange::Close));
}

int RunFind(Report &report, const Options &options, core::TraceFile *trace) {
    std::vector<std::string> ports = options.findPorts;
    if (options.portGiven) {
        ports = {options.port};
    } else if (ports.empty()) {
        // The window's list: COM1..COM8, then each adapter none of them
        // maps to already (asked once).
        for (const core::PortEntry &entry : core::WindowPorts(core::PresentDevices())) ports.push_back(entry.port);
    }
    std::vector<std::uint32_t> speeds = options.findSpeeds.empty() ? KnownSpeeds() : options.findSpeeds;
    if (options.speedGiven) speeds = {options.speed};

    // Every port that has a device is asked at the same time.
    std::vector<std::string> searched, devices;
    Json unmapped = Json::Array();
    for (const std::string &port : ports) {
        const std::string device = core::DeviceOf(port);
        // Said at once, so that nobody takes the port for searched.
        if (device.empty()) {
            unmapped.Push(port);
            report.Complain("Порт " + port + " не проверен: " +
                            core::DiagnosePort(port, device, core::PortOutcome::Unmapped, 0, 0).reason);
            continue;
        }
        searched.push_back(port);
        devices.push_back(device);
    }
    const auto searches = core::SearchRegistrar(devices, speeds, trace);
    // A COMn with no device behind it is no news unless asked for.
    const bool missingIsNews = options.portGiven || !options.findPorts.empty();
    Json found = Json::Array(), each = Json::Array();
    int tried = 0;
    bool none = true;
    for (std::size_t i = 0; i < searched.size(); ++i) {
        none = none && searches[i].answered.empty();
        each.Push(DescribeSearch(report, searched[i], devices[i], searches[i], missingIsNews, found));
        // Only devices that exist count as tried.
        if (searches[i].outcome != core::PortOutcome::Missing) ++tried;
    }
    report.Object().Set("found", std::move(found));
    report.Object().Set("tried", tried);
    report.Object().Set("unmapped", std::move(unmapped));
    report.Object().Set("ports", std::move(each));
    if (none) {
        report.Object().Set("message", "Регистратор не найден");
        report.Complain("Регистратор не найден (проверено портов: " + std::to_string(tried) + ")");
        return ExitRegistrar;
    }
    report.Say("Проверено портов: " + std::to_string(tried));
    return ExitDone;
}

int RunJournal(Report &report, const Options &options) {
    core::Journal journal;
    std::string problem;
    if (!journal.Open(&problem, core::Journal::Access::Read)) {
        const std::string message = std::string(texts::kJournalUnavailable) + problem;
        report.Complain("talonar-cli: " + message);
        report.Object().Set("error", "journal");
        report.Object().Set("message", message);
        return ExitRegistrar;
    }
    int torn = 0;
    const std::vector<std::string> records = journal.Last(options.journalCount, &torn);
    Json lines = Json::Array();
    for (const std::string &record : records) {
        report.Say(record);
        lines.Push(record);
    }
    if (torn > 0) report.Complain("Неполных записей пропущено: " + std::to_string(torn));
    report.Complain("Журнал: " + journal.Path());
    report.Object().Set("path", journal.Path());
    report.Object().Set("records", std::move(lines));
    report.Object().Set("torn", torn);
    return ExitDone;
}

}  // namespace talonar::cli
