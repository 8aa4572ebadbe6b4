// Which device a COM number names: the same rule on every system, with the
// system's own default name.
#include <cstdio>
#include <cstdlib>

#include "link/device_name.h"
#include "link/serial_port.h"

namespace talonar::serial {

std::string DevicePath(int port) {
    if (port < 1 || port > HighestComNumber) return {};
    char name[32];
    std::snprintf(name, sizeof name, "TALONAR_COM%d", port);
    // A configured device serves any COM number, also one the system has no
    // name of its own for.
    if (const char *configured = std::getenv(name); configured != nullptr && configured[0] != '\0')
        return configured;
    char system[32];
    const int n = SystemDeviceName(port, system, sizeof system);
    return n > 0 && static_cast<std::size_t>(n) < sizeof system ? std::string(system) : std::string();
}

}  // namespace talonar::serial
