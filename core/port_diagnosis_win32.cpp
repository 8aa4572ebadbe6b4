// Windows: messages from FormatMessage in UTF-8; a COM port has no owner
// or group to name.
#include <windows.h>

#include "core/port_diagnosis_system.h"

namespace talonar::core::port_system {
namespace {

std::string Utf8(const wchar_t *text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::string ErrorText(int code) {
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string out;
    if (length > 0 && text != nullptr) out = Utf8(text, static_cast<int>(length));
    if (text != nullptr) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.empty()) out = "error " + std::to_string(code);
    return out;
}

Access AccessOf(const std::string &) { return {}; }

const char *ComVariable() { return "%TALONAR_COMn%"; }

}  // namespace talonar::core::port_system
