// What the command line asks of the system, one file per platform.
#pragma once

#include <string>
#include <vector>

namespace talonar::cli {

// Serial devices of USB adapters and modems present now, sorted by name
// (/dev/ttyUSB*, /dev/ttyACM* here).
std::vector<std::string> AdapterPorts();

// The system's own text, in UTF-8, for the error number that the serial
// layer reported with a failed open (errno here, GetLastError on Windows).
std::string SystemErrorText(int code);

// Makes the console show UTF-8 output where the system needs telling.
void PrepareConsole();

}  // namespace talonar::cli
