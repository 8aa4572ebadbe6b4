// What the command line asks of the system about its errors and its help,
// one file per platform; the ports themselves are the link's
// (core::PresentDevices).
#pragma once

#include <string>

namespace talonar::cli {

// The system's own text, in UTF-8, for the error number that the serial
// layer reported with a failed open (errno here, GetLastError on Windows).
std::string SystemErrorText(int code);

// How the help names this system's ports.
struct PortHelp {
    const char *searched;       // what find tries besides COM1..COM8
    const char *comDefault;     // the device COMn is when TALONAR_COMn is not set
    const char *deviceExample;  // a device given by its path
    const char *com3Device;     // the device of COM3, for the JSON example
    const char *comVariable;    // TALONAR_COMn as this system's shell writes it
    const char *journal;        // where the journal of operations lives
    const char *guide;          // where the technician's guide is installed
};
const PortHelp &SystemPortHelp();

}  // namespace talonar::cli
