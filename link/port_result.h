// What a call on a registrar port came to, one value for every call.
#pragma once

#include <cstdint>

namespace talonar::link {

// What a call on a port came to: Ok, or why nothing happened. Every call
// that can fail says so with one of these and nothing else.
enum class PortResult : std::uint8_t {
    Ok,
    // The device did not open (SystemCode() has the system's number):
    Missing,      // no such device
    Permission,   // access denied
    Busy,         // held by another program or another open of this one
    NotTerminal,  // the device is no serial port
    Speed,        // the line settings (the rate) could not be applied
    SystemError,  // any other system failure
    // The command was refused and nothing was sent:
    NotOpen,         // no device open (never opened, a failed open, or closed)
    CommandWaiting,  // a command already waits on this port
    DataTooLong,     // the data text is longer than MaxDataText
    BadCommand,      // the command code is outside FirstCommandCode..LastCommandCode
};

}  // namespace talonar::link
