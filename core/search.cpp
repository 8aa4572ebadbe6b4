/*
 * Asks several devices at once for the registrar's status and reports, for each, the speeds that
 * answered and an outcome. Every device has its own thread and port, and AskDevice tries the
 * speeds one after another. Each thread writes only its own slot of a vector sized beforehand, so
 * the results keep the order of the devices and need no lock.
 */
#include "core/search.h"

#include <thread>

#include "core/link_bridge.h"
#include "link/command_codes.h"

namespace talonar::core {
namespace {

PortSearch AskDevice(const std::string &device, const std::vector<std::uint32_t> &speeds, TraceFile *trace) {
    PortSearch found;
    link::Port port;
    port.SetWaitRule(link::SearchWait);
    port.SetTrace(trace != nullptr ? &trace->Internals().trace : nullptr);
    bool opened = false, bytes = false;
    for (std::uint32_t speed : speeds) {
        if (const link::PortResult result = port.Open(device.c_str(), speed); result != link::PortResult::Ok) {
            found.systemCode = port.SystemCode();
            // A refused speed rules out that speed alone; other failures end the search of this
            // device.
            if (result == link::PortResult::Speed) continue;
            found.outcome = OutcomeOfOpen(result);
            break;  // no such port, or not to be had
        }
        opened = true;
        const link::PortResult sent = port.Send(link::CodeRegistrarStatus, link::RegistrarStatusFull);
        // Gathered over all speeds: bytes at a single one are enough to tell noise from silence.
        bytes = bytes || port.BytesInLastWait() > 0;
        // Only a whole answer with matching checksums counts.
        if (sent == link::PortResult::Ok && !(port.Record().ErrorFlags & LinkFailureFlags))
            found.answered.push_back(speed);
        port.Close();
    }
    // An answer outweighs noise, and noise outweighs silence. Any of them replaces an open failure
    // met at another speed.
    if (!found.answered.empty())
        found.outcome = PortOutcome::Found;
    else if (opened)
        found.outcome = bytes ? PortOutcome::Noise : PortOutcome::Silent;
    if (opened) found.systemCode = 0;
    return found;
}

}  // namespace

std::vector<PortSearch> SearchRegistrar(const std::vector<std::string> &devices,
                                        const std::vector<std::uint32_t> &speeds, TraceFile *trace) {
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
