/*
 * Sorts a port argument into a COM number, a path or neither, and writes the device path to open.
 * KindOfPortName tries ComNumber first, where 0 means no COM name, and WindowsDevicePath follows
 * that kind to ComDevicePath or a plain copy. No state is kept between calls, and a returned
 * length of size or more means the output was cut.
 */
#include "link/device_name.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace talonar::serial {
namespace {

constexpr std::string_view ComPrefix = "COM";

bool StartsWithComPrefix(std::string_view name) {
    if (name.size() < ComPrefix.size()) return false;
    for (std::size_t i = 0; i < ComPrefix.size(); ++i) {
        const char c = name[i];
        // Folds ASCII letters by hand, so the locale cannot change which names match.
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != ComPrefix[i]) return false;
    }
    return true;
}

// As snprintf with "%s" would, for a text that need not end in a NUL.
int CopyOut(std::string_view text, char *out, std::size_t size) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return -1;
    if (size > 0) {
        // With size 4, "/dev/x" leaves "/de" and a NUL, yet 6 is returned.
        const std::size_t n = text.size() < size ? text.size() : size - 1;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(text.size());
}

}  // namespace

int ComNumber(std::string_view name) {
    if (!StartsWithComPrefix(name)) return 0;
    const std::string_view digits = name.substr(ComPrefix.size());
    // Refusing a leading zero keeps 0 free as the failure result and gives COM7 no second spelling
    // such as COM07.
    if (digits.empty() || digits[0] == '0') return 0;
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
        if (number > HighestComNumber) return 0;  // stops before it could overflow
    }
    return number;
}

PortNameKind KindOfPortName(std::string_view name) {
    if (ComNumber(name) != 0) return PortNameKind::Com;
    // The system would read such a name only up to its NUL.
    if (name.find('\0') != std::string_view::npos) return PortNameKind::NotAPort;
    // COM4097 fails the number test and holds no slash, so it ends as NotAPort.
    if (name.find_first_of("/\\") != std::string_view::npos) return PortNameKind::Path;
    return PortNameKind::NotAPort;
}

int ComDevicePath(int number, char *out, std::size_t size) {
    if (number < 1 || number > HighestComNumber) return -1;
    return std::snprintf(out, size, "\\\\.\\COM%d", number);
}

int WindowsDevicePath(std::string_view name, char *out, std::size_t size) {
    switch (KindOfPortName(name)) {
        case PortNameKind::Com:
            return ComDevicePath(ComNumber(name), out, size);
        case PortNameKind::Path:
            return CopyOut(name, out, size);
        case PortNameKind::NotAPort:
            break;
    }
    return -1;
}

}  // namespace talonar::serial
