// What talonar-cli prints when a signal stops it: set before each command
// by what that command is, so a second Ctrl+C, which ends the program at
// once, still says what was on the line.
#pragma once

#include <string>

#include "json.h"
#include "report.h"

namespace talonar::cli {

class InterruptReport {
public:
    explicit InterruptReport(Report &report) : report_(report) {}

    // While the totals before a payment are read (nothing sent yet), before
    // a payment (`payment`, its report), before a close or cancellation,
    // once a payment went through, and before the close that follows it.
    void BeforeReference();
    void BeforePayment(Json payment);
    void BeforeChange();
    void AfterPayment();
    void BeforeCloseAfterPayment();
    // Ends a command that a signal stopped before it changed anything: the
    // report says so; returns the exit status.
    int Interrupted();

private:
    // The report as it stands, with `error`, `message` and `advice` added.
    void Set(const std::string &message, const char *advice, Json payment = Json());

    Report &report_;
};

}  // namespace talonar::cli
