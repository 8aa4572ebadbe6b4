// The serial ports as the faces name them: COMn mapped to a device the way
// the window maps it, the adapters present, and command names as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talonar::core {

// The number n of a COM name "COMn" (any case), 0 for any other text.
int ComNumber(const std::string &name);

// Device path of a port argument: COMn mapped as the window maps it, any
// other text taken as the path itself. Empty when COMn cannot be mapped.
std::string DeviceOf(const std::string &port);

// Serial devices of USB adapters present now, sorted by name.
std::vector<std::string> AdapterDevices();

// A command's name as UTF-8.
std::string CommandNameUtf8(std::int32_t code);

}  // namespace talonar::core
