/*
 * Builds the Russian texts shown to the operator from flags, amounts, enumerations and journal
 * records. Nothing here keeps state: functions returning const char * hand out literals, and the
 * others assemble new strings. Each switch is backed by a default set before it or returned after
 * it, so a value without a case of its own still gets a result. Amounts arrive in kopecks and are
 * formatted by KopecksText.
 */
#include "core/texts.h"

#include "core/amount_text.h"
#include "core/ports.h"
#include "core/payment.h"
#include "link/command_codes.h"
#include "link/link.h"

namespace talonar::core::texts {
namespace {

constexpr Speed kSpeeds[] = {
    {9600, "9600 бод"},
    {19200, "19200 бод"},
    {57600, "57600 бод"},
    {115200, "115200 бод"},
};

// Must hold exactly kPortCount names: an extra one does not compile, while a lacking one would
// leave a null pointer for PortItem to return.
constexpr const char *kPorts[kPortCount] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};

}  // namespace

// The hint for a failed exchange, or null when none of the three link flags is set. `answered`
// tells whether this port has answered before and matters only when no answer came.
const char *LineHint(std::uint32_t flags, bool answered) {
    // The order sets the precedence: with both no answer and a checksum mismatch flagged, the hint
    // speaks of the missing answer.
    if (flags & FlagNoAnswer)
        return answered ? "регистратор перестал отвечать, хотя на этом порту уже отвечал. Проверьте кабель и питание "
                          "регистратора, затем, прежде чем делать что-либо ещё, посмотрите состояние чека: "
                          "talonar-cli status"
                        : "регистратор не ответил. Проверьте кабель, питание регистратора и выбранный порт; "
                          "порт и скорость найдёт talonar-cli find";
    if (flags & FlagChecksumMismatch)
        return "ответ искажён: вероятно, регистратор настроен на другую скорость или это другое устройство; "
               "проверьте talonar-cli find";
    if (flags & FlagNak) return "регистратор не принял команду: проверьте скорость (talonar-cli find) и кабель";
    return nullptr;
}

std::string JoinGroupAdvice(std::string_view group) {
    const std::string name(group);
    // The -a matters: usermod -G without it would replace the user's other groups. Group
    // membership is taken up at login, hence the second half of the advice.
    return "добавьте пользователя в группу " + name + ": sudo usermod -aG " + name + " $USER, затем войдите снова";
}

// Without a name there is no group to put into the usermod command, so this advice turns to the
// administrator.
std::string NamelessGroupAdvice(unsigned groupId) {
    return "устройство доступно только группе с номером " + std::to_string(groupId) +
           ", у которой нет имени: доступ должен дать администратор, например правилом udev";
}

std::string OwnerOnlyAdvice(unsigned ownerId, std::string_view owner) {
    // Id 0 is root whatever name was found. Otherwise the name is used, and the bare number only
    // when the name is empty: id 1001 without a name reads as "пользователь с номером 1001".
    const std::string who = ownerId == 0      ? std::string("root")
                            : !owner.empty() ? "пользователь " + std::string(owner)
                                             : "пользователь с номером " + std::to_string(ownerId);
    return "открыть устройство может только " + who +
           ", добавление пользователя в группу dialout или другую не поможет: доступ должен дать администратор, "
           "например правилом udev";
}

std::string AmountRefused(std::string_view typed, AmountProblem problem, std::int64_t unpaid) {
    // Stands for NotANumber, and for None should it be passed. `unpaid` is used only by the two
    // cases that compare with it.
    std::string why = "это не сумма";
    switch (problem) {
    case AmountProblem::AboveUnpaidNonCash:
        why = "больше неоплаченной суммы " + KopecksText(unpaid) + "; сдача выдаётся только с наличных";
        break;
    case AmountProblem::BelowUnpaidForClose:
        why = "меньше неоплаченной суммы " + KopecksText(unpaid) + ", чек не закроется";
        break;
    case AmountProblem::NotAboveZero: why = "сумма должна быть больше нуля"; break;
    case AmountProblem::FractionOfKopeck: why = "доли копейки не оплачиваются (не более двух знаков после точки)"; break;
    case AmountProblem::TooLong: why = "слишком много цифр"; break;
    case AmountProblem::NotANumber:
    case AmountProblem::None: break;
    }
    return "Неверная сумма оплаты \"" + std::string(typed) + "\": " + why;
}

std::string WithChange(std::string_view text, std::optional<std::int64_t> change) {
    std::string out(text);
    // Only a missing change leaves the text alone; a change of zero is still appended.
    if (!change) return out;
    // Text ending in "!" or "." needs just a space, other text gets a full stop first: "Готово"
    // becomes "Готово. Сдача: …". Empty text starts with the change itself.
    if (!out.empty()) out += out.back() == '!' || out.back() == '.' ? " " : ". ";
    return out + "Сдача: " + KopecksText(*change);
}

std::string PaymentTypeRefused(std::string_view typed) {
    return "Неверный тип оплаты «" + std::string(typed) + "»: выберите из списка";
}

std::string PendingText(const Settled &settled) {
    const Journal::Pending &p = settled.pending;
    std::string what;
    // A payment is described by its amount and type, any other command by its number and name.
    if (p.command == link::CodeReceiptTotal) {
        // A letter that matches no payment type is shown as "?", so an odd journal record still
        // yields a sentence.
        const PaymentType *type = PaymentTypeOfLetter(p.letter);
        what = "оплата " + KopecksText(p.kopecks) + " (" + (type != nullptr ? type->item : "?") + ")";
        // The sum paid earlier is mentioned only if the record holds it; the operator can compare
        // it with the registrar.
        if (p.before) what += ", оплачено до неё " + KopecksText(p.before->paid);
    } else {
        what = "команда " + std::to_string(p.command) + " «" + CommandNameUtf8(p.command) + "»";
    }
    // Stays in place for Unknown. Confirmed and NotPaid rest on the paid amount, Done and Refused
    // on whether the receipt is still open.
    const char *said = "исход неизвестен: сверьте контрольную ленту регистратора";
    switch (settled.outcome) {
    case SettledOutcome::Confirmed: said = "прошла: оплаченная сумма это подтверждает"; break;
    case SettledOutcome::NotPaid: said = "не прошла: оплаченная сумма не изменилась"; break;
    case SettledOutcome::Done: said = "выполнена: чека больше нет"; break;
    case SettledOutcome::Refused: said = "не выполнена: чек открыт"; break;
    case SettledOutcome::Unknown: break;
    }
    return "Незавершённая операция из журнала: " + what + ", отправлена " + p.sentAt + ", " + said + ".";
}

std::string Waiting(std::int32_t command, bool readBack) {
    // A command sent to check an earlier one is described by what it checks: the transaction
    // status checks a payment, any other a command. So the same code reads differently here than
    // in the switch below.
    if (readBack)
        return command == link::CodeTransactionStatus ? "Проверяем, прошла ли оплата…"
                                                      : "Проверяем, выполнена ли команда…";
    const char *what = "команда…";
    switch (command) {
    case link::CodeTransactionStatus: what = "суммы чека…"; break;
    case link::CodeItemInfo: what = "сведения о чеке…"; break;
    case link::CodeRegistrarStatus: what = "состояние регистратора…"; break;
    case link::CodeCloseNonFiscalReceipt: what = "нефискальный чек закрывается…"; break;
    case link::CodeCloseFiscalReceipt: what = "чек закрывается…"; break;
    case link::CodeCancelReceipt: what = "аннулирование чека…"; break;
    default: break;
    }
    return std::string("Ждём ответа регистратора: ") + what;
}

// A payment has its own text because a command code alone gives neither the amount nor the type.
// An unknown letter leaves the type out.
std::string WaitingForPayment(std::int64_t kopecks, char letter) {
    const PaymentType *type = PaymentTypeOfLetter(letter);
    return "Ждём ответа регистратора: оплата " + KopecksText(kopecks) + " " +
           (type != nullptr ? type->paidBy : "") + "…";
}

std::string PaymentInDoubt(std::int64_t kopecks, std::int64_t paidBefore) {
    // The heading and a blank line go before the detail, which can also be used by itself.
    return std::string(kPaymentNotConfirmed) + "\n\n" + PaymentInDoubtDetail(kopecks, paidBefore);
}

// Gives both figures needed to check by hand. With 10000 kopecks paid before and a payment of
// 5000, a registrar showing 15000 has taken the payment, and one showing 10000 has not.
std::string PaymentInDoubtDetail(std::int64_t kopecks, std::int64_t paidBefore) {
    return "Оплата " + KopecksText(kopecks) +
           " отправлена, но ответ регистратора потерян, а прочитанные после неё суммы не показывают, "
           "прошла ли она.\nОплачено до этой оплаты: " + KopecksText(paidBefore) +
           ".\n\nСверьте оплаченную сумму на регистраторе, затем определите состояние чека ещё раз.";
}

const char *IndicatorText(Indicator indicator) {
    switch (indicator) {
    case Indicator::Service: return "Открыт служебный (нефискальный ) чек";
    case Indicator::Fiscal: return "Открыт фискальный чек";
    case Indicator::Refund: return "Открыт возвратный чек";
    case Indicator::NoReceipt: break;
    }
    return "Нет открытых чеков ";
}

// Pairs with IndicatorText: the kind is first mapped to an indicator, and the indicator to its
// words.
Indicator IndicatorOf(ReceiptKind kind) {
    switch (kind) {
    case ReceiptKind::Service: return Indicator::Service;
    case ReceiptKind::Fiscal: return Indicator::Fiscal;
    case ReceiptKind::Refund: return Indicator::Refund;
    case ReceiptKind::None: break;
    }
    return Indicator::NoReceipt;
}

const char *CloseHeading(ReceiptKind kind) {
    // Every kind but a refund gets the fiscal heading.
    return kind == ReceiptKind::Refund ? "Возвратный чек" : "Фискальный чек";
}

const char *PageCaption(Page page) {
    switch (page) {
    case Page::Cancel: return "Аннулирование чека";
    case Page::Close: return "Закрытие чека";
    case Page::Analysis: break;
    }
    return "Анализ открытого чека";
}

// The index starts at 0, one below the COM number: 0 gives "COM1". An index out of range gives an
// empty text, not null.
const char *PortItem(int index) { return index >= 0 && index < kPortCount ? kPorts[index] : ""; }

// The span views a constant array that lasts as long as the program, so callers may keep it.
std::span<const Speed> Speeds() { return kSpeeds; }

}  // namespace talonar::core::texts
