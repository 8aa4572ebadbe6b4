// One conversation with the registrar through the link: open the port,
// send commands one by one, and report a failure the way the window names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interrupt_report.h"
#include "report.h"
#include "core/exchange.h"
#include "core/journal.h"
#include "core/trace_file.h"
#include "core/payment_step.h"
#include "core/steps.h"
#include "core/receipt_analysis.h"

namespace talonar::cli {

using core::Totals;

// The receipt as the analysis found it.
struct Analysis : Totals {
    core::Verdict verdict{};
};

// The command line's face of the recovery steps: it sends through the
// shared steps and turns each outcome into text or JSON.
class Session {
public:
    // Records every command in `trace` when given.
    Session(Report &report, core::TraceFile *trace);

    // Opens `port` (COM1..COM8 or a device path) at `speed`; false when it
    // did not open, which is reported (the command then ends with ExitPort).
    [[nodiscard]] bool Open(const std::string &port, std::uint32_t speed);

    // The exchange the steps send through.
    core::Exchange &Exchange() { return exchange_; }

    // True when `failure` is there; it is then reported (message, command,
    // flags, and `advice`, the window's status text for it).
    bool Failed(const std::optional<core::Failure> &failure, const char *advice = nullptr);

    // Reports a payment that was not paid, or not confirmed, with the
    // payment command's details and `advice`.
    void PaymentFailed(const core::PaymentResult &payment, const char *advice);

    // Reports a registrar fault that no flag names (exit 1).
    void Fault(const std::string &message);

    // What a signal leaves printed, set before each command.
    InterruptReport &Words() { return words_; }

    // The three commands of the analysis and its decision. Nothing when a
    // command failed or the answer makes no sense; the failure is reported.
    std::optional<Analysis> Analyse();

    // The analysis as the JSON object of the status command; its text lines
    // go to the report.
    Json Describe(const Analysis &analysis);

    // The journal this session writes to.
    core::Journal &Journal() { return journal_; }

private:
    // Settles and tells what the journal holds as pending on this device.
    void TellPending(const core::Analysis &analysis);
    // The amounts as kopecks; nothing (and a reported fault) when they make
    // no sense.
    std::optional<Totals> TotalsOf(const core::Amounts &amounts);
    void ReportFailure(const std::string &message, const char *advice, const core::Failure &failure);
    // For a line that failed (no answer, a garbled answer, a NAK): the port,
    // its device and speed, and what to check.
    void LineHint(std::uint32_t flags);

    // The port as opened, for the line's failures.
    std::string port_, device_;
    std::uint32_t speed_ = 0;

    Report &report_;
    InterruptReport words_{report_};
    core::Journal journal_;
    std::string journalProblem_;  // why it did not open
    Json pending_;                // what the analysis settled from the journal; null: nothing
    core::Exchange exchange_;
};

}  // namespace talonar::cli
