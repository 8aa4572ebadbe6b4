// A port's outcome as every face tells it: its JSON name, why, what to do,
// and the line of a failed open.
#pragma once

#include <cstdint>
#include <string>

#include "core/port_outcome.h"

namespace talonar::core {

// The outcome's name in JSON ("permission").
const char *PortOutcomeName(PortOutcome outcome);

// A port as the messages name it: the port as chosen, then its device in
// brackets when that differs and there is one.
std::string PortAndDevice(const std::string &port, const std::string &device);

// What the operator is told of a port that came to `outcome`.
struct PortDiagnosis {
    // What follows the port's name: the reason, what to do, and the
    // system's text in brackets ("нет доступа (…) (Permission denied)").
    std::string reason;
    // What to do, alone (also part of the reason); empty when the outcome
    // has nothing to add.
    std::string advice;
    // The line of a failed open: "Невозможно подключить порт COM1
    // (/dev/ttyS0): " and the reason.
    std::string message;
    // The same as a window's box: "Невозможно подключить порт" on a line of
    // its own, then the port, its device and the reason.
    std::string box;
};

// `port` as chosen (COM1, a path), `device` the one it stands for (empty
// when a COM name has none), what it came to, the system's error number of
// a failed open (0: none) and the speed asked for. A missing permission is
// told by who may open `device`, looked up now.
PortDiagnosis DiagnosePort(const std::string &port, const std::string &device, PortOutcome outcome, int systemCode,
                           std::uint32_t speed);

}  // namespace talonar::core
