/*
 * Turns the outcome of opening or searching a port into the text an operator reads. DiagnosePort
 * takes the outcome's row from a table, fills the row's marks, then appends the advice and the
 * system's error text in that order. A permission failure ignores the row's advice and builds its
 * own from the device's owner and group. The one-line message and the box text differ only in what
 * separates the heading from the port.
 */
#include "core/port_diagnosis.h"

#include <string_view>

#include "core/journal_file.h"
#include "core/port_diagnosis_system.h"
#include "core/ports.h"
#include "core/texts.h"

namespace talonar::core {
namespace {

struct Row {
    const char *name;
    const char *reason;
    const char *advice;
    bool answer;  // a search's outcome once the device opened: what to do after a colon
};

// RowOf uses the outcome's value as the index, so these lists must expand in the order of the
// enumerators: the open outcomes first, then the answers.
constexpr Row kRows[] = {
#define TALONAR_OPEN_ROW(outcome, name, reason, advice) {name, reason, advice, false},
#define TALONAR_ANSWER_ROW(outcome, name, reason, advice) {name, reason, advice, true},
    TALONAR_OPEN_OUTCOMES(TALONAR_OPEN_ROW) TALONAR_ANSWER_OUTCOMES(TALONAR_ANSWER_ROW)
#undef TALONAR_OPEN_ROW
#undef TALONAR_ANSWER_ROW
};

const Row &RowOf(PortOutcome outcome) { return kRows[static_cast<std::size_t>(outcome)]; }

// `text` with each `mark` replaced by `value`.
std::string Filled(std::string text, std::string_view mark, const std::string &value) {
    // The search resumes behind the inserted value, so a value that contains the mark is not
    // replaced again and the loop ends.
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += value.size())
        text.replace(at, mark.size(), value);
    return text;
}

std::string PermissionAdvice(const std::string &device) {
    const port_system::Access access = port_system::AccessOf(device);
    // With owner and group unknown, as when stat fails, the advice falls back on the dialout
    // group.
    if (!access.known) return texts::JoinGroupAdvice("dialout");
    // The root group is no group for an operator to join.
    if (!access.groupMayOpen || access.groupId == 0) return texts::OwnerOnlyAdvice(access.ownerId, access.owner);
    if (access.group.empty()) return texts::NamelessGroupAdvice(access.groupId);
    return texts::JoinGroupAdvice(access.group);
}

// The variable that maps `port`, a COM name, as the shell writes it.
std::string VariableOf(const std::string &port) {
    // "com3" gives "$TALONAR_COM3" on POSIX. A path has the number 0, but the result shows only
    // where a row's advice holds the mark.
    return Filled(port_system::ComVariable(), "COMn", "COM" + std::to_string(ComNumber(port)));
}

}  // namespace

const char *PortOutcomeName(PortOutcome outcome) { return RowOf(outcome).name; }

std::string PortAndDevice(const std::string &port, const std::string &device) {
    return device.empty() || device == port ? port : port + " (" + device + ")";
}

PortDiagnosis DiagnosePort(const std::string &port, const std::string &device, PortOutcome outcome, int systemCode,
                           std::uint32_t speed) {
    const Row &row = RowOf(outcome);
    PortDiagnosis told;
    told.advice = outcome == PortOutcome::Permission ? PermissionAdvice(device)
                                                     : Filled(row.advice, "{variable}", VariableOf(port));
    told.reason = Filled(row.reason, "{speed}", std::to_string(speed));
    // Advice after an open failure stands in parentheses, since the system's text may follow in a
    // pair of its own.
    if (!told.advice.empty()) told.reason += row.answer ? ": " + told.advice : " (" + told.advice + ")";
    if (systemCode != 0) told.reason += " (" + journal_file::ErrorText(systemCode) + ")";
    told.message = std::string(texts::kPortFailed) + " " + PortAndDevice(port, device) + ": " + told.reason;
    told.box = std::string(texts::kPortFailed) + "\n\n" + PortAndDevice(port, device) + ": " + told.reason;
    return told;
}

}  // namespace talonar::core
