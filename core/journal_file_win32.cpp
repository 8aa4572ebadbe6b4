/*
 * Implements the journal's file operations on the Win32 API. Paths and texts are UTF-8 on the
 * outside: Wide converts them just before a wide-character call, and Utf8 converts what the system
 * returns. No state is kept between calls, and a function that opens a handle closes it before
 * returning. Folder and AppendDurably pass on a system error code that ErrorText words, while the
 * readers answer a failure with an empty result or zero.
 */
#include <windows.h>

#include <cstdlib>

#include "core/journal_file.h"

namespace talonar::core::journal_file {
namespace {

// The first call only measures and the second fills the buffer. With an explicit length no
// terminator is counted, so n is exactly the string's size. Empty text returns early because the
// API treats a zero length as an error.
std::wstring Wide(const std::string &utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring &wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::string Folder(int *systemCode) {
    *systemCode = 0;
    wchar_t base[MAX_PATH * 2];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", base, static_cast<DWORD>(std::size(base)));
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, hence the second test. Both cases are reported as a missing variable.
    if (length == 0 || length >= std::size(base)) {
        *systemCode = ERROR_ENVVAR_NOT_FOUND;
        return {};
    }
    const std::wstring folder = std::wstring(base, length) + L"\\Talonar";
    // An existing folder is the normal case after the first run, so that error is let through.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *systemCode = static_cast<int>(GetLastError());
        return {};
    }
    return Utf8(folder);
}

bool AppendDurably(const std::string &path, const std::string &text, int *systemCode) {
    // Append access without general write access makes the system put each write at the current
    // end of the file. OPEN_ALWAYS creates the file when it is missing.
    HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *systemCode = static_cast<int>(GetLastError());
        return false;
    }
    DWORD written = 0;
    bool done = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                written == text.size() && FlushFileBuffers(file);
    // The error code is taken before CloseHandle, which could overwrite it.
    if (!done) *systemCode = static_cast<int>(GetLastError());
    CloseHandle(file);
    return done;
}

std::string ReadWhole(const std::string &path) {
    std::string text;
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[65536];
    // At the end of the file ReadFile succeeds with zero bytes, so n has to be tested as well as
    // the result.
    for (DWORD n = 0; ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0;) text.append(buffer, n);
    CloseHandle(file);
    return text;
}

std::optional<char> LastByte(const std::string &path) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER back{};
    back.QuadPart = -1;
    char last = 0;
    DWORD n = 0;
    // Moving before the start of an empty file fails, which leaves nullopt.
    const bool read = SetFilePointerEx(file, back, nullptr, FILE_END) && ReadFile(file, &last, 1, &n, nullptr) && n == 1;
    CloseHandle(file);
    return read ? std::optional<char>(last) : std::nullopt;
}

std::uint64_t SizeOf(const std::string &path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. The cast must come
    // before the shift, or the high half would be lost.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Without the replace flag the move would fail whenever the target exists.
bool Replace(const std::string &from, const std::string &to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::string Environment(const char *name) {
    const std::wstring wideName = Wide(name);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0) return {};
    std::wstring value(length, L'\0');
    const DWORD got = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
    // The measuring call counts the terminator and the filling call does not: for "abc" length is
    // 4 and got is 3. If the variable grew between the two calls, got is no longer below length
    // and the result is empty.
    value.resize(got < length ? got : 0);
    return Utf8(value);
}

std::string ErrorText(int code) {
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast,
    // and LocalFree must release it. Inserts are ignored because no arguments are passed for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text != nullptr) LocalFree(text);
    // Without the line end and full stop, as it goes inside a sentence.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    return Utf8(wide);
}

char Separator() { return '\\'; }

}  // namespace talonar::core::journal_file
