/*
 * Maps port names to devices and builds the list of ports a window offers. The fixed COM items
 * come first, then the present devices that no earlier entry already stands for. Devices are
 * compared by identity rather than by path, so one device reachable under two names is listed
 * once.
 */
#include "core/ports.h"

#include <algorithm>

#include "core/texts.h"
#include "link/cp1251.h"
#include "link/device_name.h"
#include "link/link.h"
#include "link/serial_port.h"

namespace talonar::core {

int ComNumber(const std::string &name) { return serial::ComNumber(name); }

std::string DeviceOf(const std::string &port) {
    // Zero means the text is no COM name, and it passes through as a path.
    if (const int n = serial::ComNumber(port)) return serial::DevicePath(n);
    return port;
}

std::vector<PortEntry> WindowPorts(const std::vector<SerialDevice> &present) {
    std::vector<PortEntry> entries;
    std::vector<std::string> taken;
    for (int i = 0; i < texts::kPortCount; ++i) {
        entries.push_back({texts::PortItem(i), texts::PortItem(i)});
        // A COM item that maps to no device stays in the list but claims no identity.
        if (const std::string device = DeviceOf(texts::PortItem(i)); !device.empty())
            taken.push_back(serial::DeviceIdentity(device));
    }
    for (const SerialDevice &device : present) {
        const std::string identity = serial::DeviceIdentity(device.path);
        if (std::find(taken.begin(), taken.end(), identity) != taken.end()) continue;
        // Recorded here too, so a device that occurs twice in `present` gets one entry.
        taken.push_back(identity);
        entries.push_back({PortItemText(device), device.path});
    }
    return entries;
}

std::string PortItemText(const SerialDevice &device) {
    std::string description = device.description;
    // Windows' friendly names end in the port's name, which the item starts with.
    if (const std::string suffix = " (" + device.name + ")";
        description.size() >= suffix.size() &&
        description.compare(description.size() - suffix.size(), suffix.size(), suffix) == 0)
        description.erase(description.size() - suffix.size());
    // A description that adds nothing to the name is left out, colon included.
    if (description.empty() || description == device.name) return device.name;
    // At most kDescriptionRoom characters (UTF-8 sequences, not bytes).
    constexpr std::size_t kDescriptionRoom = 32;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < description.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so a cut falls on the first byte of
        // the 33rd character and splits no sequence.
        if ((static_cast<unsigned char>(description[i]) & 0xC0) == 0x80) continue;
        if (++characters > kDescriptionRoom) {
            description.erase(i);
            while (!description.empty() && description.back() == ' ') description.pop_back();
            description += "…";
            break;
        }
    }
    return device.name + ": " + description;
}

std::string CommandNameUtf8(std::int32_t code) {
    std::string out;
    // A CP1251 character takes at most three bytes in UTF-8.
    char utf8[3];
    for (const char *p = CommandName(code); *p != '\0'; ++p)
        out.append(utf8, link::Utf8OfCp1251(static_cast<unsigned char>(*p), utf8));
    return out;
}

}  // namespace talonar::core
