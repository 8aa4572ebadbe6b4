#include "core/ports.h"

#include "link/cp1251.h"
#include "link/device_name.h"
#include "link/link.h"
#include "link/serial_port.h"

namespace talonar::core {

int ComNumber(const std::string &name) { return serial::ComNumber(name); }

std::string DeviceOf(const std::string &port) {
    if (const int n = serial::ComNumber(port)) {
        char path[256];
        return serial::DevicePath(n, path, sizeof path) ? std::string(path) : std::string();
    }
    return port;
}

std::vector<std::string> AdapterDevices() { return serial::AdapterDevices(); }

std::string CommandNameUtf8(std::int32_t code) {
    std::string out;
    char utf8[3];
    for (const char *p = CommandName(code); *p != '\0'; ++p)
        out.append(utf8, link::Utf8OfCp1251(static_cast<unsigned char>(*p), utf8));
    return out;
}

}  // namespace talonar::core
