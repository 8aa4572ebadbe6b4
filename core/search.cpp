#include "core/search.h"

#include <thread>

#include "link/command_codes.h"

namespace talonar::core {
namespace {

PortOutcome OutcomeOfOpen(serial::OpenFailure kind) {
    switch (kind) {
    case serial::OpenFailure::Missing: return PortOutcome::Missing;
    case serial::OpenFailure::Permission: return PortOutcome::Permission;
    case serial::OpenFailure::Busy: return PortOutcome::Busy;
    case serial::OpenFailure::NotTerminal: return PortOutcome::NotAPort;
    default: return PortOutcome::Other;
    }
}

PortSearch AskDevice(const std::string &device, const std::vector<std::uint32_t> &speeds, link::Trace *trace) {
    PortSearch found;
    link::Port port;
    port.SetWaitRule(link::SearchWait);
    port.SetTrace(trace);
    bool opened = false, bytes = false;
    for (std::uint32_t speed : speeds) {
        serial::OpenError error;
        if (port.Open(device.c_str(), speed, &error) < 0) {
            found.systemCode = error.systemCode;
            if (error.kind == serial::OpenFailure::Speed) continue;
            found.outcome = OutcomeOfOpen(error.kind);
            break;  // no such port, or not to be had
        }
        opened = true;
        const RetData *result = port.Send(link::CodeRegistrarStatus, link::RegistrarStatusFull);
        bytes = bytes || port.BytesInLastWait() > 0;
        port.Close();
        // Only a whole answer with matching checksums counts.
        if (result != nullptr && !(result->ErrorFlags & LinkFailureFlags)) found.answered.push_back(speed);
    }
    if (!found.answered.empty())
        found.outcome = PortOutcome::Found;
    else if (opened)
        found.outcome = bytes ? PortOutcome::Noise : PortOutcome::Silent;
    if (opened) found.systemCode = 0;
    return found;
}

}  // namespace

std::vector<PortSearch> SearchRegistrar(const std::vector<std::string> &devices,
                                        const std::vector<std::uint32_t> &speeds, link::Trace *trace) {
    std::vector<PortSearch> answered(devices.size());
    {
        // A silent port costs its wait; all of them wait at the same time.
        std::vector<std::jthread> askers;
        askers.reserve(devices.size());
        for (std::size_t i = 0; i < devices.size(); ++i)
            askers.emplace_back([&, i] { answered[i] = AskDevice(devices[i], speeds, trace); });
    }
    return answered;
}

}  // namespace talonar::core
