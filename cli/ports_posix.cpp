#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "cli/ports.h"

namespace talonar::cli {

std::vector<std::string> AdapterPorts() {
    std::vector<std::string> found;
    DIR *dir = ::opendir("/dev");
    if (dir == nullptr) return found;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strncmp(name, "ttyUSB", 6) == 0 || std::strncmp(name, "ttyACM", 6) == 0)
            found.push_back(std::string("/dev/") + name);
    }
    ::closedir(dir);
    // ttyUSB2 before ttyUSB10.
    std::sort(found.begin(), found.end(), [](const std::string &a, const std::string &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return found;
}

std::string SystemErrorText(int code) { return std::strerror(code); }

// Terminals here take UTF-8 as it is.
void PrepareConsole() {}

const PortHelp &SystemPortHelp() {
    static const PortHelp help{"/dev/ttyUSB*, /dev/ttyACM*", "/dev/ttyS<n-1>", "/dev/ttyUSB0", "/dev/ttyS2",
                               "$TALONAR_COMn"};
    return help;
}

}  // namespace talonar::cli
