// Windows: messages from FormatMessage in UTF-8.
#include <windows.h>

#include <string>

#include "cli/ports.h"

namespace talonar::cli {
namespace {

std::string Utf8(const wchar_t *text, int length) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

std::string SystemErrorText(int code) {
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

const PortHelp &SystemPortHelp() {
    // The COM3 device as JSON writes it, backslashes escaped.
    static const PortHelp help{"прочих COM-портах системы", "\\\\.\\COMn", "\\\\.\\COM12",
                               "\\\\\\\\.\\\\COM3", "%TALONAR_COMn%",
                               "%LOCALAPPDATA%\\Talonar\\journal.txt",
                               "doc\\guide-ru.html в папке программы (меню Пуск: \"Руководство техника\")"};
    return help;
}

}  // namespace talonar::cli
