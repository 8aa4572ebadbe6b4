// The line rates a port opens at, one list for every system. Any other rate
// is refused before the device is opened (0 would hang the line up).
#pragma once

#include <cstdint>

namespace talonar::serial {

inline constexpr std::uint32_t LineSpeeds[] = {1200,  2400,   4800,   9600,   19200,  38400,
                                               57600, 115200, 230400, 460800, 921600};

constexpr bool IsLineSpeed(std::uint32_t baud) {
    for (const std::uint32_t speed : LineSpeeds)
        if (speed == baud) return true;
    return false;
}

}  // namespace talonar::serial
