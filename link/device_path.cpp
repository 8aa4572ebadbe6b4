// Which device a COM number names: the same rule on every system, with the
// system's own default name.
#include <cstdio>
#include <cstdlib>

#include "link/device_name.h"
#include "link/serial_port.h"

namespace talonar::serial {

bool DevicePath(int port, char *out, std::size_t size) {
    if (port < 1 || port > HighestComNumber) return false;
    char name[32];
    std::snprintf(name, sizeof name, "TALONAR_COM%d", port);
    const char *configured = std::getenv(name);
    // A configured device serves any COM number, also one the system has no
    // name of its own for.
    const int n = configured != nullptr && configured[0] != '\0' ? std::snprintf(out, size, "%s", configured)
                                                                  : SystemDeviceName(port, out, size);
    return n > 0 && static_cast<std::size_t>(n) < size;
}

}  // namespace talonar::serial
