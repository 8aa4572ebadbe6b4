#include "cli/session.h"

#include <charconv>
#include <cstdio>

#include "cli/ports.h"
#include "core/amount_text.h"
#include "core/number_convert.h"
#include "core/steps.h"
#include "core/texts.h"
#include "core/flag_messages.h"
#include "link/command_codes.h"
#include "link/cp1251.h"
#include "link/device_name.h"
#include "link/link.h"

namespace talonar::cli {
namespace {

std::string Utf8(const std::string &cp1251) {
    std::string out;
    char utf8[3];
    for (unsigned char c : cp1251) out.append(utf8, link::Utf8OfCp1251(c, utf8));
    return out;
}

std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

const char *OpenFailureName(serial::OpenFailure kind) {
    switch (kind) {
    case serial::OpenFailure::Missing: return "missing";
    case serial::OpenFailure::Permission: return "permission";
    case serial::OpenFailure::Busy: return "busy";
    case serial::OpenFailure::NotTerminal: return "not_a_port";
    case serial::OpenFailure::Speed: return "speed";
    case serial::OpenFailure::None:
    case serial::OpenFailure::Other: break;
    }
    return "other";
}

std::string OpenFailureText(serial::OpenFailure kind, std::uint32_t speed) {
    switch (kind) {
    case serial::OpenFailure::Missing: return "устройство не найдено";
    // Serial devices belong to the dialout group on Debian.
    case serial::OpenFailure::Permission:
        return "нет доступа (добавьте пользователя в группу dialout: "
               "sudo usermod -aG dialout $USER, затем войдите снова)";
    case serial::OpenFailure::Busy: return "порт занят другой программой";
    case serial::OpenFailure::NotTerminal: return "устройство не является последовательным портом";
    case serial::OpenFailure::Speed: return "скорость " + std::to_string(speed) + " бод не устанавливается";
    case serial::OpenFailure::None:
    case serial::OpenFailure::Other: break;
    }
    return "ошибка системы";
}

}  // namespace

std::string DeviceOf(const std::string &port) {
    if (const int n = serial::ComNumber(port)) {
        char path[256];
        return serial::DevicePath(n, path, sizeof path) ? std::string(path) : std::string();
    }
    return port;
}

std::string PortAndDevice(const std::string &port, const std::string &device) {
    return device.empty() || device == port ? port : port + " (" + device + ")";
}

std::string UnmappedPortText(const std::string &port) {
    // The variable as this system's shell writes it, for this number.
    std::string variable = SystemPortHelp().comVariable;
    if (const std::size_t at = variable.find("COMn"); at != std::string::npos)
        variable.replace(at, 4, "COM" + std::to_string(serial::ComNumber(port)));
    return "нет устройства для этого порта (задайте путь устройства в " + variable + ")";
}

std::string CommandNameUtf8(std::int32_t code) { return Utf8(CommandName(code)); }

// Failures are reported once the step has ended, with the command's details.
Session::Session(Report &report, link::Trace *trace) : report_(report), exchange_(port_, nullptr) {
    port_.SetTrace(trace);
}

std::optional<int> Session::Open(const std::string &port, std::uint32_t speed) {
    const std::string device = DeviceOf(port);
    serial::OpenError error;
    if (!device.empty() && port_.Open(device.c_str(), speed, &error) >= 0) return std::nullopt;

    std::string reason = device.empty() ? UnmappedPortText(port) : OpenFailureText(error.kind, speed);
    if (error.systemCode != 0) reason += " (" + SystemErrorText(error.systemCode) + ")";
    const std::string message =
        std::string(core::texts::kPortFailed) + " " + PortAndDevice(port, device) + ": " + reason;
    report_.Complain(message);
    Json &o = report_.Object();
    o.Set("error", "port");
    o.Set("message", message);
    o.Set("port", port);
    o.Set("device", device.empty() ? Json() : Json(device));
    o.Set("reason", device.empty() ? "unmapped" : OpenFailureName(error.kind));
    o.Set("system_error", error.systemCode);
    o.Set("system_message", error.systemCode != 0 ? Json(SystemErrorText(error.systemCode)) : Json());
    return ExitPort;
}

bool Session::Failed(bool failed, const char *advice) {
    if (failed) ReportFailure(exchange_.FailureMessage(), advice);
    return failed;
}

void Session::Fault(const std::string &message) { ReportFailure(message, nullptr); }

void Session::PaymentFailed(const core::PaymentResult &payment, const char *advice) {
    ReportFailure(payment.message, advice, payment.sent ? link::CodeReceiptTotal : 0, payment.flags);
}

void Session::ReportFailure(const std::string &message, const char *advice) {
    // A command the link refused went nowhere and has no answer.
    const std::int32_t command = exchange_.Sent() ? exchange_.LastResult.Command : 0;
    const std::uint32_t flags = exchange_.Sent() ? exchange_.LastResult.ErrorFlags : 0;
    ReportFailure(message, advice, command, flags);
}

void Session::ReportFailure(const std::string &message, const char *advice, std::int32_t command,
                            std::uint32_t flags) {
    const std::string name = CommandNameUtf8(command);
    report_.Complain("Ошибка регистратора: " + message + " (команда " + std::to_string(command) + " «" + name +
                     "», флаги " + Hex8(flags) + ")");
    if (advice != nullptr) report_.Complain(advice);
    Json &o = report_.Object();
    o.Set("error", "registrar");
    o.Set("message", message);
    o.Set("command", command);
    o.Set("command_name", name);
    o.Set("flags", flags);
    if (advice != nullptr) o.Set("advice", advice);
    Json done = Json::Array();
    for (std::int32_t code : exchange_.Completed()) done.Push(code);
    o.Set("completed", std::move(done));
}

std::optional<Totals> Session::ReadTotals() {
    const std::string paidField = exchange_.Field(core::kPaidField);
    const auto accumulated = core::KopeckField(exchange_.Field(core::kAccumulatedField));
    const auto paid = core::KopeckField(paidField);
    bool readable = accumulated && paid;
    bool nothingPaid = false;
    // The paid amount as the window shows it decides "nothing paid".
    try {
        if (readable) nothingPaid = core::NothingPaid(core::AmountText(paidField));
    } catch (const core::EConvertError &) {
        readable = false;
    }
    if (!readable) {
        Fault("Неверная сумма в ответе регистратора");
        return std::nullopt;
    }
    return Totals{*accumulated, *paid, nothingPaid};
}

std::optional<Totals> Session::AskTotals(const char *advice) {
    if (Failed(core::TotalsFailed(exchange_), advice)) return std::nullopt;
    return ReadTotals();
}

std::optional<Analysis> Session::Analyse() {
    std::optional<Totals> totals;
    bool faulted = false;
    const bool failed = core::AnalysisFailed(exchange_, [&] {
        totals = ReadTotals();
        faulted = !totals;
        return !faulted;
    });
    if (faulted || Failed(failed)) return std::nullopt;
    const std::uint32_t flags = exchange_.LastResult.ErrorFlags;
    const auto kind = core::ReceiptKindOf(flags);
    if (!kind) {
        Fault("Регистратор сообщает об открытых нефискальном и фискальном чеках сразу");
        return std::nullopt;
    }
    return Analysis{*totals, core::Decide(*kind, totals->nothingPaid)};
}

Json Session::Describe(const Analysis &a) {
    const core::Verdict &v = a.verdict;
    // The window shows no amounts for a service receipt or none.
    const bool amounts = v.kind == core::ReceiptKind::Fiscal || v.kind == core::ReceiptKind::Refund;
    Json o = Json::Object();
    o.Set("receipt", core::KindName(v.kind));
    o.Set("accumulated", amounts ? Json(core::KopecksText(a.accumulated)) : Json());
    o.Set("paid", amounts ? Json(core::KopecksText(a.paid)) : Json());
    o.Set("unpaid", amounts ? Json(core::KopecksText(a.Unpaid())) : Json());
    o.Set("can_cancel", v.canCancel);
    o.Set("cancel_command", v.canCancel ? Json(static_cast<int>(v.cancelWith)) : Json());
    o.Set("can_close", v.canClose);
    o.Set("advice", v.advice);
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
    report_.Say(v.advice);
    return o;
}

}  // namespace talonar::cli
