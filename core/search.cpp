#include "core/search.h"

#include <thread>

#include "link/command_codes.h"

namespace talonar::core {
namespace {

std::vector<std::uint32_t> AskDevice(const std::string &device, const std::vector<std::uint32_t> &speeds,
                                     link::Trace *trace) {
    std::vector<std::uint32_t> answered;
    link::Port port;
    port.SetWaitRule(link::SearchWait);
    port.SetTrace(trace);
    for (std::uint32_t speed : speeds) {
        serial::OpenError error;
        if (port.Open(device.c_str(), speed, &error) < 0) {
            if (error.kind == serial::OpenFailure::Speed) continue;
            break;  // no such port, or not to be had
        }
        const RetData *result = port.Send(link::CodeRegistrarStatus, link::RegistrarStatusFull);
        port.Close();
        // Only a whole answer with matching checksums counts.
        if (result != nullptr && !(result->ErrorFlags & LinkFailureFlags)) answered.push_back(speed);
    }
    return answered;
}

}  // namespace

std::vector<std::vector<std::uint32_t>> SearchRegistrar(const std::vector<std::string> &devices,
                                                        const std::vector<std::uint32_t> &speeds,
                                                        link::Trace *trace) {
    std::vector<std::vector<std::uint32_t>> answered(devices.size());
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
