// The serial port as the link needs it. All platform detail lives in the
// implementation file; the transaction only calls these operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talonar::serial {

// Device path for COM<port>: $TALONAR_COM<port> when set, else the
// system's own name for it. False when the port number is outside
// 1..HighestComNumber, when neither names a device, or when the path does
// not fit.
bool DevicePath(int port, char *out, std::size_t size);

// The system's own name for COM<port> (/dev/ttyS<port-1>, \\.\COM<port>),
// as snprintf counts it; -1 when the system has no such port number.
int SystemDeviceName(int port, char *out, std::size_t size);

// Serial devices of USB adapters and modems present now, as Open takes
// them, sorted: /dev/ttyUSB* and /dev/ttyACM* here (ttyUSB2 before
// ttyUSB10); on Windows every port in the system's device map, \\.\COM12,
// by number. Empty when the system cannot be asked.
std::vector<std::string> AdapterDevices();

// Why an open failed, in kinds every platform can tell apart.
enum class OpenFailure : std::uint8_t {
    None,         // the port opened
    Missing,      // no such device
    Permission,   // access denied
    Busy,         // held by another program or another open of this one
    NotTerminal,  // the device is no serial port
    Speed,        // the line settings (the rate) could not be applied
    Other,        // any other system failure
};

struct OpenError {
    OpenFailure kind = OpenFailure::None;
    int systemCode = 0;  // the system's error number of the failing call; 0 when there is none
};

// Opens the device for exclusive use, raw 8N1 at `baud`. Returns the handle
// or -1 (missing, in use, not a terminal, rate not settable); on -1 `error`,
// when given, says why.
int Open(const char *path, std::uint32_t baud, OpenError *error = nullptr);

void Close(int port);

// Discards pending input and output.
void Purge(int port);

// Waits until written output has gone out.
void Drain(int port);

// Writes all of `data`; false when the write failed.
bool Write(int port, const std::uint8_t *data, std::size_t size);

// Reads one byte, waiting up to `timeoutMs`. 1: a byte came; 0: none came in
// time; -1: the read failed (device gone, line error). After a line error
// the port is ready to be read again.
int ReadByte(int port, std::uint8_t *out, int timeoutMs);

}  // namespace talonar::serial
