// One conversation with the registrar through the link: open the port,
// send commands one by one, and report a failure the way the window names it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/report.h"
#include "core/receipt_analysis.h"
#include "link/link.h"

namespace talonar::cli {

// What one command brought back.
struct Answer {
    bool failed = false;        // the window would report it as an error
    std::int32_t command = 0;
    std::uint32_t flags = 0;
    std::vector<std::string> fields;  // as received, Windows-1251
};

// The receipt's amounts, in kopecks.
struct Totals {
    std::int64_t accumulated = 0;
    std::int64_t paid = 0;
    std::int64_t Unpaid() const { return accumulated - paid; }
};

// The receipt as the analysis found it.
struct Analysis : Totals {
    core::Verdict verdict{};
};

class Session {
public:
    explicit Session(Report &report) : report_(report) {}

    // Opens `port` (COM1..COM8 or a device path) at `speed`. On failure
    // reports it and gives ExitPort.
    std::optional<int> Open(const std::string &port, std::uint32_t speed);

    // Sends one command through a wrapper of the link. A failure is reported
    // (message, command, flags, and `advice`, the window's status text for
    // it, when given) and the returned answer is marked failed.
    Answer Ask(const std::function<std::int32_t(ResultCallback)> &send, const char *advice = nullptr);

    // Sends 76 "T" and reads the amounts. Nothing when the command failed or
    // an amount makes no sense; the failure is reported with `advice`.
    std::optional<Totals> AskTotals(const char *advice = nullptr);

    // The three commands of the analysis and its decision. Nothing when a
    // command failed or the answer makes no sense; the failure is reported.
    std::optional<Analysis> Analyse();

    // The analysis as the JSON object of the status command; its text lines
    // go to the report.
    Json Describe(const Analysis &analysis);

    // Reports a registrar fault that no flag names (exit 1).
    void Fault(const Answer &answer, const std::string &message);

private:
    void ReportFailure(const Answer &answer, const std::string &message, const char *advice);

    Report &report_;
    std::vector<std::int32_t> completed_;  // commands that went through
};

// Amounts beyond this many kopecks are taken for a garbled answer; the
// difference of two still fits, and as currency units a double holds them
// to the kopeck.
inline constexpr std::int64_t kMaxKopecks = 1'000'000'000'000'000;

// A kopeck field of an answer: optional sign and digits; an empty or
// missing field is 0, as the window reads it. Nothing for any other text.
std::optional<std::int64_t> KopeckField(const Answer &answer, std::size_t index);

// Device path of a port argument: COMn mapped as the window maps it, any
// other text taken as the path itself. Empty when COMn cannot be mapped.
std::string DeviceOf(const std::string &port);

// A command's name (Windows-1251 in the link) as UTF-8.
std::string CommandNameUtf8(std::int32_t code);

// Kopecks as the window shows them, signed when negative.
std::string Kopecks(std::int64_t amount);

}  // namespace talonar::cli
