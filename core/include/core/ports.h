// The serial ports as the faces name them: COMn mapped to a device the way
// the window maps it, the window's port list, and command names as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/serial_device.h"

namespace talonar::core {

using serial::SerialDevice;

// The serial devices of USB adapters and modems present now, sorted by
// name, then a running simulator's pseudo-terminal (core/ports_simulator.h);
// on Windows every COM port the system lists. One file per system.
std::vector<SerialDevice> PresentDevices();

// The number n of a COM name "COMn" (any case), 0 for any other text.
int ComNumber(const std::string &name);

// Device path of a port argument: COMn mapped as the window maps it, any
// other text taken as the path itself. Empty when COMn cannot be mapped.
std::string DeviceOf(const std::string &port);

// One item of the window's port list.
struct PortEntry {
    std::string item;  // as the list shows it: COM3, "ttyUSB0: FT232R USB UART"
    std::string port;  // as a port argument names it: COMn, mapped when it is
                       // opened, or the device's path
};

// The window's port list: COM1..COM8, then each device of `present` that
// none of them is already (one device by its resolved path, with COMn
// mapped as DeviceOf maps it now): the adapters here, COM9 and above on
// Windows. talonar-cli find asks the same ports.
std::vector<PortEntry> WindowPorts(const std::vector<SerialDevice> &present);

// A device's item in the port list: its short name, then what the system
// tells of it, shortened to fit a list ("ttyUSB0: FT232R USB UART";
// "COM12: USB Serial Port" for the friendly name "USB Serial Port (COM12)").
std::string PortItemText(const SerialDevice &device);

// A command's name as UTF-8.
std::string CommandNameUtf8(std::int32_t code);

}  // namespace talonar::core
