/*
 * Prepares the last words ahead of each step of a command and hands them to SetLastWords. In JSON
 * mode they are a copy of the report so far plus the error members, for standard output. Otherwise
 * they are plain text for standard error.
 */
#include "interrupt_report.h"

#include "core/texts.h"
#include "interrupt.h"

namespace talonar::cli {

void InterruptReport::Set(const std::string &message, const char *advice, Json payment) {
    std::string err = "Прервано: " + message;
    if (advice != nullptr) err += std::string("\n") + advice;
    std::string out;
    if (report_.WantsJson()) {
        Json words = report_.Object();
        if (!payment.IsNull()) words.Set("payment", std::move(payment));
        words.Set("error", "interrupted");
        words.Set("message", message);
        if (advice != nullptr) words.Set("advice", advice);
        out = words.Dump() + "\n";
        err.clear();
    }
    // Exit 0 means none is set: TakeLastWords turns it into 128 plus the signal, so 130 for
    // SIGINT.
    cli::SetLastWords(out, err.empty() ? err : err + "\n", 0);
}

void InterruptReport::BeforeReference() { Set("оплата не отправлена", nullptr); }

void InterruptReport::BeforePayment(Json payment) {
    payment.Set("outcome", "unknown");
    Set("исход оплаты неизвестен", core::texts::kPaymentNotConfirmed, std::move(payment));
}

void InterruptReport::BeforeChange() { Set("исход команды неизвестен", core::texts::kChangeNotConfirmed); }

void InterruptReport::AfterPayment() { Set(core::texts::kPaid, nullptr); }

void InterruptReport::BeforeCloseAfterPayment() {
    // Whether the close went through, nobody knows until its answer.
    report_.Object().Set("closed", Json());
    // Comes after the null is stored, since Set copies the report as it stands.
    Set(std::string(core::texts::kPaid) + " Исход закрытия чека неизвестен", core::texts::kChangeNotConfirmed);
}

int InterruptReport::Interrupted() {
    report_.Complain("Прервано: больше ничего не отправлено");
    return InterruptedExit(InterruptSignal());
}

}  // namespace talonar::cli
