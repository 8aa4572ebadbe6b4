#include "cli/session.h"

#include <charconv>
#include <cstdio>

#include "cli/ports.h"
#include "core/amount_text.h"
#include "core/flag_messages.h"
#include "link/command_codes.h"
#include "link/cp1251.h"
#include "link/link.h"
#include "link/service.h"

namespace talonar::cli {
namespace {

// The answer of the running command; the link calls back before it returns.
Answer *gCollecting = nullptr;

void Collect(RetData *result) {
    if (gCollecting == nullptr || result == nullptr) return;
    Answer &a = *gCollecting;
    a.command = result->Command;
    a.flags = result->ErrorFlags;
    a.fields.clear();
    for (int i = 0; i < result->FieldCount && i < 20; ++i)
        a.fields.emplace_back(result->Fields[i] != nullptr ? result->Fields[i] : "");
    a.failed = core::FlagMessageOf(result->ErrorFlags) != nullptr;
}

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

const char *KindText(core::ReceiptKind kind) {
    switch (kind) {
    case core::ReceiptKind::Service: return "Открыт служебный (нефискальный ) чек";
    case core::ReceiptKind::Fiscal: return "Открыт фискальный чек";
    case core::ReceiptKind::Refund: return "Открыт возвратный чек";
    case core::ReceiptKind::None: break;
    }
    return "Нет открытых чеков";
}

}  // namespace

std::optional<std::int64_t> KopeckField(const Answer &answer, std::size_t index) {
    if (index >= answer.fields.size() || answer.fields[index].empty()) return 0;
    const std::string &text = answer.fields[index];
    const char *begin = text.data() + (text[0] == '+' ? 1 : 0);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > kMaxKopecks || value < -kMaxKopecks) return std::nullopt;
    return value;
}

std::string DeviceOf(const std::string &port) {
    if (port.size() == 4 && (port.rfind("COM", 0) == 0 || port.rfind("com", 0) == 0) &&
        port[3] >= '1' && port[3] <= '8') {
        char path[256];
        return serial::DevicePath(port[3] - '0', path, sizeof path) ? std::string(path) : std::string();
    }
    return port;
}

std::string CommandNameUtf8(std::int32_t code) { return Utf8(CommandName(code)); }

std::string Kopecks(std::int64_t amount) { return core::UnpaidText(amount); }

std::optional<int> Session::Open(const std::string &port, std::uint32_t speed) {
    const std::string device = DeviceOf(port);
    serial::OpenError error;
    if (!device.empty() && link::OpenDevice(device.c_str(), speed, &error) >= 0) return std::nullopt;
    if (device.empty()) error.kind = serial::OpenFailure::Missing;

    std::string reason = OpenFailureText(error.kind, speed);
    if (error.systemCode != 0) reason += " (" + SystemErrorText(error.systemCode) + ")";
    std::string where = port;
    if (device != port) where += " (" + device + ")";
    const std::string message = "Невозможно подключить порт " + where + ": " + reason;
    report_.Complain(message);
    Json &o = report_.Object();
    o.Set("error", "port");
    o.Set("message", message);
    o.Set("port", port);
    o.Set("device", device);
    o.Set("reason", OpenFailureName(error.kind));
    o.Set("system_error", error.systemCode);
    o.Set("system_message", error.systemCode != 0 ? Json(SystemErrorText(error.systemCode)) : Json());
    return ExitPort;
}

Answer Session::Ask(const std::function<std::int32_t(ResultCallback)> &send, const char *advice) {
    Answer answer;
    gCollecting = &answer;
    const std::int32_t sent = send(Collect);
    gCollecting = nullptr;
    if (sent == -1) {
        // The link took nothing: no port, or a data text it cannot carry.
        answer.failed = true;
        ReportFailure(answer, "Команда не отправлена", advice);
        return answer;
    }
    if (answer.failed) {
        ReportFailure(answer, core::FlagMessageOf(answer.flags), advice);
        return answer;
    }
    completed_.push_back(answer.command);
    return answer;
}

void Session::Fault(const Answer &answer, const std::string &message) { ReportFailure(answer, message, nullptr); }

void Session::ReportFailure(const Answer &answer, const std::string &message, const char *advice) {
    const std::string name = CommandNameUtf8(answer.command);
    report_.Complain("Ошибка регистратора: " + message + " (команда " + std::to_string(answer.command) +
                     " «" + name + "», флаги " + Hex8(answer.flags) + ")");
    if (advice != nullptr) report_.Complain(advice);
    Json &o = report_.Object();
    o.Set("error", "registrar");
    o.Set("message", message);
    o.Set("command", answer.command);
    o.Set("command_name", name);
    o.Set("flags", answer.flags);
    if (advice != nullptr) o.Set("advice", advice);
    Json done = Json::Array();
    for (std::int32_t code : completed_) done.Push(code);
    o.Set("completed", std::move(done));
}

std::optional<Totals> Session::AskTotals(const char *advice) {
    const Answer answer = Ask([](ResultCallback cb) { return GetTransactionStatus(nullptr, cb, 0, 1); }, advice);
    if (answer.failed) return std::nullopt;
    const auto accumulated = KopeckField(answer, 2);
    const auto paid = KopeckField(answer, 3);
    if (!accumulated || !paid) {
        Fault(answer, "Неверная сумма в ответе регистратора");
        return std::nullopt;
    }
    return Totals{*accumulated, *paid};
}

std::optional<Analysis> Session::Analyse() {
    const auto totals = AskTotals();
    if (!totals) return std::nullopt;
    if (Ask([](ResultCallback cb) { return ItemInfo(nullptr, cb, 0); }).failed) return std::nullopt;
    const Answer status = Ask([](ResultCallback cb) { return GetRegistrarStatus(nullptr, cb, 0, 1); });
    if (status.failed) return std::nullopt;
    const auto kind = core::ReceiptKindOf(status.flags);
    if (!kind) {
        Fault(status, "Регистратор сообщает об открытых нефискальном и фискальном чеках сразу");
        return std::nullopt;
    }
    return Analysis{*totals, core::Decide(*kind, totals->paid == 0)};
}

Json Session::Describe(const Analysis &a) {
    const core::Verdict &v = a.verdict;
    // The window shows no amounts for a service receipt or none.
    const bool amounts = v.kind == core::ReceiptKind::Fiscal || v.kind == core::ReceiptKind::Refund;
    Json o = Json::Object();
    o.Set("receipt", core::KindName(v.kind));
    o.Set("accumulated", amounts ? Json(Kopecks(a.accumulated)) : Json());
    o.Set("paid", amounts ? Json(Kopecks(a.paid)) : Json());
    o.Set("unpaid", amounts ? Json(Kopecks(a.Unpaid())) : Json());
    o.Set("can_cancel", v.canCancel);
    o.Set("cancel_command", v.canCancel ? Json(static_cast<int>(v.cancelWith)) : Json());
    o.Set("can_close", v.canClose);
    o.Set("advice", v.advice);
    report_.Say(KindText(v.kind));
    if (amounts) {
        report_.Say("Накоплено по чеку: " + Kopecks(a.accumulated));
        report_.Say("Оплачено по чеку: " + Kopecks(a.paid));
        report_.Say("Неоплаченная сумма: " + Kopecks(a.Unpaid()));
    }
    report_.Say(std::string("Аннулировать: ") +
                (v.canCancel ? "можно (команда " + std::to_string(v.cancelWith) + ")" : "нельзя"));
    report_.Say(std::string("Оплатить и закрыть: ") + (v.canClose ? "можно" : "нельзя"));
    report_.Say(v.advice);
    return o;
}

}  // namespace talonar::cli
