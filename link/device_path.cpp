// Which device a COM number names: the same rule on every system, with the
// system's own default name.
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "link/device_name.h"
#include "link/serial_port.h"

namespace talonar::serial {
namespace {

// The variable's value in UTF-8, empty when it is not set. Windows' own
// text is UTF-16: the C library's copy is in the ANSI code page.
std::string Configured(const char *name) {
#if defined(_WIN32)
    const std::string ascii(name);
    const std::wstring wideName(ascii.begin(), ascii.end());
    wchar_t value[1024];
    const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), value, static_cast<DWORD>(std::size(value)));
    if (length == 0 || length >= std::size(value)) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
#else
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
#endif
}

}  // namespace

std::string DevicePath(int port) {
    if (port < 1 || port > HighestComNumber) return {};
    char name[32];
    std::snprintf(name, sizeof name, "TALONAR_COM%d", port);
    // A configured device serves any COM number, also one the system has no
    // name of its own for.
    if (std::string configured = Configured(name); !configured.empty()) return configured;
    char system[32];
    const int n = SystemDeviceName(port, system, sizeof system);
    return n > 0 && static_cast<std::size_t>(n) < sizeof system ? std::string(system) : std::string();
}

}  // namespace talonar::serial
