// The serial port as the link needs it. All platform detail lives in the
// implementation file; the transaction only calls these operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/port_result.h"
#include "link/serial_device.h"

namespace talonar::serial {

// Device path for COM<port>: $TALONAR_COM<port> when set (of any length),
// else the system's own name for it. Empty when the port number is outside
// 1..HighestComNumber or when neither names a device.
std::string DevicePath(int port);

// The system's own name for COM<port> (/dev/ttyS<port-1>, \\.\COM<port>),
// as snprintf counts it; -1 when the system has no such port number.
int SystemDeviceName(int port, char *out, std::size_t size);

// Serial devices of USB adapters and modems present now, sorted by name.
// Here: /dev/ttyUSB* and /dev/ttyACM* (ttyUSB2 before ttyUSB10), each by the
// /dev/serial/by-id name that links to it, which stays when the adapter is
// plugged in elsewhere (else by its /dev/tty* path), described by the USB
// product sysfs has for it (else the readable part of its by-id name). On
// Windows every port in the system's device map, \\.\COM12, by number,
// described by its friendly name. Empty when the system cannot be asked.
std::vector<SerialDevice> AdapterDevices();

#ifndef _WIN32
// AdapterDevices with `root` in place of "/": its dev/, dev/serial/by-id/
// and sys/class/tty/ are read, and the paths given start with it.
std::vector<SerialDevice> AdapterDevicesUnder(const std::string &root);
#endif

// What the paths of one device have in common, to tell whether two paths
// name one device: here the path with every link resolved (a by-id name and
// its /dev/ttyUSB0 give one), else the path as it is; on Windows the device
// Open would open (COM12 and \\.\com12 give \\.\COM12).
std::string DeviceIdentity(const std::string &path);

// Why an open failed, in the port's results every platform can tell apart.
struct OpenError {
    link::PortResult kind = link::PortResult::Ok;
    int systemCode = 0;  // the system's error number of the failing call; 0 when there is none
};

// Opens the device for exclusive use, raw 8N1 at `baud`. Returns the handle
// or -1 (missing, in use, not a terminal, rate not settable); on -1 `error`,
// when given, says why.
int Open(const char *path, std::uint32_t baud, OpenError *error = nullptr);

void Close(int port);

// Discards pending input and output.
void Purge(int port);

// Waits until written output has gone out, for `timeoutMs` at most: false
// when some is still queued then (a line whose output is stopped).
bool Drain(int port, int timeoutMs);

// Writes `data`, giving up after `timeoutMs`. Returns how many bytes the
// system took: all of them, or fewer when the line took no more in time or
// the write failed.
std::size_t Write(int port, const std::uint8_t *data, std::size_t size, int timeoutMs);

// What a port's reads have set up on the system's side, kept by the port
// that owns the handle (never shared between ports): the read time-out
// applied to it, -1 for none yet.
struct ReadSetup {
    int appliedMs = -1;
};

// Reads one byte, waiting up to `timeoutMs`. 1: a byte came; 0: none came in
// time; -1: the read failed (device gone, line error). After a line error
// the port is ready to be read again. `setup` belongs to this port and is
// reset when it opens.
int ReadByte(int port, std::uint8_t *out, int timeoutMs, ReadSetup &setup);

}  // namespace talonar::serial
