#include "core/ports.h"
#include "link/serial_port.h"

namespace talonar::core {

std::vector<SerialDevice> PresentDevices() {
    std::vector<SerialDevice> devices;
    for (serial::SerialDevice &each : serial::AdapterDevices())
        devices.push_back({std::move(each.path), std::move(each.name), std::move(each.description)});
    return devices;
}

}  // namespace talonar::core
