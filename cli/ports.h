// How the command line's help names this system's ports and files, one
// file per platform; the ports themselves are the link's
// (core::PresentDevices), a failed open's texts core's
// (core/port_diagnosis.h).
#pragma once

namespace talonar::cli {

// How the help names this system's ports.
struct PortHelp {
    const char *searched;       // what find tries besides COM1..COM8
    const char *comDefault;     // the device COMn is when TALONAR_COMn is not set
    const char *deviceExample;  // a device given by its path
    const char *com3Device;     // the device of COM3, for the JSON example
    const char *comVariable;    // TALONAR_COMn as this system's shell writes it (core's)
    const char *journal;        // where the journal of operations lives
    const char *guide;          // where the technician's guide is installed
};
const PortHelp &SystemPortHelp();

}  // namespace talonar::cli
