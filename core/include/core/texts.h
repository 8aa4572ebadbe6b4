// Every text the operator reads from the workflow, and the lists the
// windows and the command line offer. UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/journal.h"
#include "core/payment_amount.h"
#include "core/receipt_analysis.h"
#include "core/view.h"

namespace talonar::core::texts {

// The window's caption.
inline constexpr char kCaption[] = "Утилита Talonar";

// Message boxes.
inline constexpr char kPortFailed[] = "Невозможно подключить порт";
inline constexpr char kRegistrarError[] = "Ошибка регистратора";
inline constexpr char kSuccess[] = "Успешно";
// The error box of an event that failed with an exception that carries no
// text of its own.
inline constexpr char kUnknownError[] = "Непредвиденная ошибка";

// The connection: Button2 and the state line Label11.
inline constexpr char kConnect[] = "Подключить";
inline constexpr char kDisconnect[] = "Отключить";
inline constexpr char kPortConnected[] = "Порт подключен !";
inline constexpr char kPortDisconnected[] = "Порт отключен !";
inline constexpr Rgb kConnectedColour{0, 128, 0};
inline constexpr Rgb kDisconnectedColour{255, 0, 0};
// The state line before the first connect: blanks only.
inline constexpr char kPortStateAtStart[] = "                        ";

// A trace file that cannot be opened: this, the file's name, ": " and
// the system's reason.
inline constexpr char kTraceFailed[] = "Невозможно открыть файл протокола ";
// A trace write that failed, told once: this, the file's name, ": ", the
// system's reason and kTraceStopped; nothing more is written to it.
inline constexpr char kTraceWriteFailed[] = "Ошибка записи в файл протокола ";
inline constexpr char kTraceStopped[] = ". Протокол больше не пишется.";

// Status lines.
inline constexpr char kAnalysisFailed[] = "Ошибка регистратора - продолжение невозможно!";
inline constexpr char kRefreshFailed[] = "Ошибка получения информации о чеке!";
inline constexpr char kServiceClosed[] = "Успешно !";
inline constexpr char kServiceNotClosed[] = "Ошибка регистратора - обратитесь в сервис !";
inline constexpr char kCancelled[] = "Успешно аннулирован!";
inline constexpr char kNotCancelled[] = "Чек невозможно аннулировать! Только закрыть";
inline constexpr char kPaid[] = "Оплата проведена!";
inline constexpr char kPaymentFailed[] = "Ошибка оплаты. Можете попробовать ещё раз.";
// The payment's answer was lost and the totals could not tell whether it
// went through: paying again might pay twice.
inline constexpr char kPaymentNotConfirmed[] =
    "Оплата не подтверждена! Проверьте оплаченную сумму на регистраторе, прежде чем платить ещё раз.";
// The payment's answer was lost, and the paid amount read back shows it.
inline constexpr char kPaymentConfirmed[] =
    "Ответ на оплату не получен, но оплаченная сумма на регистраторе подтверждает оплату.";
// The analysis' answer has no paid amount: nothing can be decided on it.
inline constexpr char kPaidMissing[] =
    "В ответе регистратора нет оплаченной суммы. Определите состояние чека ещё раз.";
// Nothing is unpaid on the receipt.
inline constexpr char kNothingToPay[] = "неоплаченной суммы нет";
inline constexpr char kPaidAndClosed[] = "Оплата проведена, чек закрыт!";
inline constexpr char kCloseFailed[] = "Ошибка закрытия чека";
// A close alone: nothing was paid by it.
inline constexpr char kClosed[] = "Чек закрыт";
// The payment was not sent: the totals read just before it did not allow it.
inline constexpr char kPaymentNotSentUnreadable[] =
    "Оплата не отправлена: суммы чека не прочитаны. Определите состояние чека ещё раз.";
inline constexpr char kPaymentNotSentClosed[] = "Оплата не отправлена: чек уже закрыт.";
inline constexpr char kPaymentNotSentNothingOwed[] = "Оплата не отправлена: неоплаченной суммы нет.";
// A command that changes a receipt could not be written to the journal of
// operations first: this, ": " and why; it was not sent.
inline constexpr char kJournalFailed[] = "Команда не отправлена: журнал операций не записывается";
// The journal could not be opened at the start: this and why.
inline constexpr char kJournalUnavailable[] =
    "Журнал операций недоступен, оплата, закрытие и аннулирование не отправляются: ";
// The registrar closed the receipt itself once it was paid in full: nothing
// more was sent.
inline constexpr char kPaidClosedByRegistrar[] = "Оплата проведена, чек закрыт регистратором";
// A failure of the program itself after a payment went through: this and
// its text; the amounts after it are not known.
inline constexpr char kProgramFault[] =
    "Ошибка программы после оплаты, суммы чека не прочитаны. Определите состояние чека ещё раз. ";
// The answer to a close or a cancellation was lost, and the registrar's
// status shows the receipt gone.
inline constexpr char kChangeConfirmed[] =
    "Ответ регистратора не получен, но регистратор сообщает, что чек больше не открыт.";
// The answer was lost and the registrar's status could not be read.
inline constexpr char kChangeNotConfirmed[] =
    "Результат не подтверждён: ответ регистратора не получен, состояние чека не прочитано. "
    "Определите состояние чека ещё раз.";

// No receipt open: the analysis' advice, and the closing page's when a
// refresh finds no fiscal transaction (nothing to pay or close until the
// receipt is analysed anew).
inline constexpr char kNoOpenReceipt[] = "Нет открытых чеков";
// The registrar reports a service and a fiscal receipt open at once, which
// none should: nothing is offered.
inline constexpr char kBothReceipts[] =
    "Регистратор сообщает об открытых нефискальном и фискальном чеках сразу. Определите состояние чека ещё "
    "раз. Если повторится, обратитесь в сервис.";
// A command the link refused: nothing went out.
inline constexpr char kCommandNotSent[] = "Команда не отправлена";

// What the status line of the page on show says while `command` waits
// (worded so that 64-bit Wine's text shaping, which faults on some letter
// sequences in an edit control, shows them too);
// `readBack`: it asks whether a command whose answer was lost went through.
std::string Waiting(std::int32_t command, bool readBack);
// The same for a payment of `kopecks` with the payment `letter`.
std::string WaitingForPayment(std::int64_t kopecks, char letter);

// What to check after the line failed on a command (`flags` has no answer,
// a garbled answer or a NAK); `answered`: the port answered commands earlier
// in this session, so its port and speed are right and, with a payment
// perhaps gone through, a search is not what comes next. Null when the
// flags name no failure of the line.
const char *LineHint(std::uint32_t flags, bool answered);

// What to do about a device the user may not open, by who may open it. Its
// group `group` may: join it (also when nothing is known of the device:
// serial ports belong to dialout on Debian).
std::string JoinGroupAdvice(std::string_view group);
// Its group may, but that has no name (only its number `groupId`): nobody
// can be added to it.
std::string NamelessGroupAdvice(unsigned groupId);
// Only its owner may (`owner`: the name, empty when it has none): no group helps.
std::string OwnerOnlyAdvice(unsigned ownerId, std::string_view owner);

// Why the amount `typed` is not paid, naming it; `unpaid` (kopecks) is what
// the receipt still owes, for the problems that compare with it.
std::string AmountRefused(std::string_view typed, AmountProblem problem, std::int64_t unpaid = 0);

// `text`, then the change due on a cash payment above the unpaid amount
// ("Сдача: 30.00"), when there is any.
std::string WithChange(std::string_view text, std::optional<std::int64_t> change);

// A payment type typed over the list that is none of its items.
std::string PaymentTypeRefused(std::string_view typed);

// A command the journal held without a known outcome, as settled now.
std::string PendingText(const Settled &settled);

// The box of a payment whose outcome is unknown: kPaymentNotConfirmed and
// the detail: the amount, the paid amount before it (kopecks), and what to
// check before paying again.
std::string PaymentInDoubt(std::int64_t kopecks, std::int64_t paidBefore);
std::string PaymentInDoubtDetail(std::int64_t kopecks, std::int64_t paidBefore);

// The analysis page's indicator of `indicator` (its check box's text).
const char *IndicatorText(Indicator indicator);
// The indicator that shows an open receipt of `kind`.
Indicator IndicatorOf(ReceiptKind kind);
// The closing page's heading for a fiscal or refund receipt.
const char *CloseHeading(ReceiptKind kind);
// A tab's caption.
const char *PageCaption(Page page);

// The port list starts with COM1..COM8, item i being COM<i + 1>; the
// adapters present follow (core/ports.h, WindowPorts).
inline constexpr int kPortCount = 8;
// "COMn" for item `index` of those.
const char *PortItem(int index);

// The speeds offered, in list order; item 1 is the default.
struct Speed {
    std::uint32_t baud;
    const char *item;
};
std::span<const Speed> Speeds();
inline constexpr int kDefaultSpeedItem = 1;

}  // namespace talonar::core::texts
