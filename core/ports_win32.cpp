/*
 * Lists the serial adapters alone; no simulator is looked for here.
 */
#include "core/ports.h"
#include "link/serial_port.h"

namespace talonar::core {

std::vector<SerialDevice> PresentDevices() {
    return serial::AdapterDevices();
}

}  // namespace talonar::core
