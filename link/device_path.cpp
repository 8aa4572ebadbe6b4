// Which device a COM number names: the same rule on every system, with the
// system's own default name.
#include <cstdio>
#include <cstdlib>

#include "link/serial_port.h"

namespace talonar::serial {

bool DevicePath(int port, char *out, std::size_t size) {
    int n = SystemDeviceName(port, out, size);
    if (n < 0) return false;
    char name[32];
    std::snprintf(name, sizeof name, "TALONAR_COM%d", port);
    const char *configured = std::getenv(name);
    if (configured != nullptr && configured[0] != '\0') n = std::snprintf(out, size, "%s", configured);
    return n > 0 && static_cast<std::size_t>(n) < size;
}

}  // namespace talonar::serial
