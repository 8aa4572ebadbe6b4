/*
 * Adds a running simulator's device to the serial adapters found. Without a journal folder the
 * simulator is left out and the adapters are still returned.
 */
#include "core/journal_file.h"
#include "core/ports.h"
#include "core/ports_simulator.h"
#include "link/serial_port.h"

namespace talonar::core {

std::vector<SerialDevice> PresentDevices() {
    std::vector<SerialDevice> devices = serial::AdapterDevices();
    int systemCode = 0;
    if (const std::string folder = journal_file::Folder(&systemCode); !folder.empty())
        if (auto simulator = simulator_port::Published(folder)) devices.push_back(std::move(*simulator));
    return devices;
}

}  // namespace talonar::core
