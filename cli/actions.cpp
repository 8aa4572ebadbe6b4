#include "cli/actions.h"

#include <algorithm>

#include "core/amount_text.h"
#include "core/payment.h"
#include "core/payment_step.h"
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
    const std::string message = what + ": " + a.verdict.advice;
    report.Complain("Отказ. " + message);
    Json &o = report.Object();
    o.Set("error", "refused");
    o.Set("message", message);
    o.Set("status", std::move(status));
    return ExitRefused;
}

const char *PaymentOutcomeName(core::PaymentOutcome outcome) {
    switch (outcome) {
    case core::PaymentOutcome::Paid: return "paid";
    case core::PaymentOutcome::Confirmed: return "confirmed";
    case core::PaymentOutcome::NotPaid: return "not_paid";
    case core::PaymentOutcome::Unknown: break;
    }
    return "unknown";
}


// Sends the close (56); `advice` is what a refusal tells the operator.
int CloseReceipt(Session &session, Report &report, const std::string &advice) {
    if (session.Failed(core::CloseReceipt(session.Exchange()), advice.c_str())) return ExitRegistrar;
    report.Object().Set("closed", true);
    report.Object().Set("message", texts::kPaidAndClosed);
    report.Say(texts::kPaidAndClosed);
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
    return ExitDone;
}

}  // namespace

int RunStatus(Session &session, Report &report) {
    const auto analysis = session.Analyse();
    if (!analysis) return ExitRegistrar;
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

    const bool service = v.kind == core::ReceiptKind::Service;
    if (session.Failed(core::Cancel(session.Exchange(), service),
                       service ? texts::kServiceNotClosed : texts::kNotCancelled))
        return ExitRegistrar;
    const char *done = service ? texts::kServiceClosed : texts::kCancelled;
    report.Say(done);
    report.Object().Set("sent", static_cast<int>(v.cancelWith));
    report.Object().Set("message", done);
    return ExitDone;
}

int RunPay(Session &session, Report &report, const Options &options) {
    std::optional<Analysis> analysis;
    if (const int exit = AnalyseFor(session, report, &core::Verdict::canClose, "Оплата невозможна", analysis);
        exit != ExitDone)
        return exit;

    const std::int64_t kopecks = options.amount ? *options.amount : analysis->Unpaid();
    if (kopecks <= 0) {
        // Nothing left to pay: only the close, when asked for, goes out.
        if (options.close) return CloseReceipt(session, report, texts::kCloseFailed);
        const std::string message = std::string("Оплата невозможна: ") + texts::kNothingToPay;
        report.Complain("Отказ. " + message);
        report.Object().Set("error", "refused");
        report.Object().Set("message", message);
        return ExitRefused;
    }
    const char letter = options.paymentType->letter;
    const std::string amountText = core::KopecksText(kopecks);
    Json payment = Json::Object();
    payment.Set("type", options.paymentType->name);
    payment.Set("letter", std::string(1, letter));
    payment.Set("amount", amountText);
    report.Say("Оплата: " + std::string(options.paymentType->item) + ", " + amountText);

    const core::PaymentResult paid = core::SendPayment(session.Exchange(), letter, kopecks, analysis->paid);
    if (paid.answerLost) {
        payment.Set("answer_lost", true);
        payment.Set("outcome", PaymentOutcomeName(paid.outcome));
    }
    report.Object().Set("payment", std::move(payment));
    switch (paid.outcome) {
    case core::PaymentOutcome::Paid: break;
    case core::PaymentOutcome::Confirmed: report.Say(texts::kPaymentConfirmed); break;
    case core::PaymentOutcome::NotPaid: session.PaymentFailed(paid, texts::kPaymentFailed); return ExitRegistrar;
    case core::PaymentOutcome::Unknown: session.PaymentFailed(paid, texts::kPaymentNotConfirmed); return ExitRegistrar;
    }
    const std::string refreshFailed = std::string(texts::kPaid) + " " + texts::kRefreshFailed;
    const auto totals = session.AskTotals(refreshFailed.c_str());
    if (!totals) return ExitRegistrar;
    const std::string unpaid = core::KopecksText(totals->Unpaid());
    report.Object().Set("unpaid", unpaid);
    report.Say("Неоплаченная сумма: " + unpaid);

    if (!options.close) {
        report.Object().Set("closed", false);
        report.Object().Set("message", texts::kPaid);
        report.Say(texts::kPaid);
        return ExitDone;
    }
    return CloseReceipt(session, report, std::string(texts::kPaid) + " " + texts::kCloseFailed);
}

int RunClose(Session &session, Report &report) {
    std::optional<Analysis> analysis;
    if (const int exit = AnalyseFor(session, report, &core::Verdict::canClose, "Закрыть невозможно", analysis);
        exit != ExitDone)
        return exit;
    return CloseReceipt(session, report, texts::kCloseFailed);
}

int RunFind(Report &report, const Options &options, core::Trace *trace) {
    std::vector<std::string> ports = options.findPorts;
    if (options.portGiven) {
        ports = {options.port};
    } else if (ports.empty()) {
        for (int i = 0; i < texts::kPortCount; ++i) ports.push_back(texts::PortItem(i));
        std::vector<std::string> devices;
        for (const std::string &p : ports) devices.push_back(core::DeviceOf(p));
        // An adapter already mapped to a COMn is asked once.
        for (const std::string &adapter : core::AdapterDevices())
            if (std::find(devices.begin(), devices.end(), adapter) == devices.end()) ports.push_back(adapter);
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
            report.Complain("Порт " + port + " не проверен: " + UnmappedPortText(port));
            continue;
        }
        searched.push_back(port);
        devices.push_back(device);
    }
    const auto answered = core::SearchRegistrar(devices, speeds, trace);
    Json found = Json::Array();
    int foundCount = 0;
    const int tried = static_cast<int>(searched.size());
    for (std::size_t i = 0; i < searched.size(); ++i) {
        for (std::uint32_t speed : answered[i]) {
            Json entry = Json::Object();
            entry.Set("port", searched[i]);
            entry.Set("device", devices[i]);
            entry.Set("speed", speed);
            found.Push(std::move(entry));
            ++foundCount;
            report.Say("Регистратор найден: " + PortAndDevice(searched[i], devices[i]) + ", " +
                       std::to_string(speed) + " бод");
        }
    }
    report.Object().Set("found", std::move(found));
    report.Object().Set("tried", tried);
    report.Object().Set("unmapped", std::move(unmapped));
    if (foundCount == 0) {
        report.Object().Set("message", "Регистратор не найден");
        report.Complain("Регистратор не найден (проверено портов: " + std::to_string(tried) + ")");
        return ExitRegistrar;
    }
    report.Say("Проверено портов: " + std::to_string(tried));
    return ExitDone;
}

}  // namespace talonar::cli
