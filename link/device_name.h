// How a port argument names a port: a COM port by its bare name, or a
// device by its path. Pure text rules, the same on every system, so every
// front end and both serial layers read a name alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talonar::serial {

// Windows' port database arbitrates at most 4096 numbers (256 until it is
// enlarged, which adapter installers do), so COM300 is a real port.
inline constexpr int HighestComNumber = 4096;

// The number of a bare COM name: "COM12" and "com12" give 12. 0 for
// anything else: spaces around it, a sign or a leading zero, a number
// outside 1..HighestComNumber.
int ComNumber(std::string_view name);

enum class PortNameKind : std::uint8_t {
    Com,       // a bare COM name, COM1..COM4096
    Path,      // holds a / or a \: \\.\COM12, \\.\pipe\x, /dev/ttyUSB0
    NotAPort,  // anything else, which would open a file of that name or a DOS device (CON)
};
PortNameKind KindOfPortName(std::string_view name);

// \\.\COM<number>, as snprintf counts it; -1 for a number outside
// 1..HighestComNumber.
int ComDevicePath(int number, char *out, std::size_t size);

// What Windows opens for a port argument, as snprintf counts it: \\.\COMn
// for a bare COM name (the plain name reaches only COM1..COM9), a path as
// it is; -1 for a name that is no port.
int WindowsDevicePath(std::string_view name, char *out, std::size_t size);

}  // namespace talonar::serial
