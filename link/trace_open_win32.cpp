// Windows: the trace file opened for appending only when it is a file on a
// disk. A name such as COM1.log or nul.txt, in any folder, is taken by
// Windows for the device itself: such names are refused before anything is
// opened, and whatever else turns out to be no disk file once open (a pipe,
// a console, a port reached some other way) is closed again. No path here
// waits for a reader before it opens.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <string>

#include "link/trace.h"

namespace talonar::link::trace {
namespace {

// The errno told for a name that is no file on a disk.
constexpr int NotAFile = ENXIO;

// The errno of a failed open or write, as the C library would tell it.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DIRECTORY: return EISDIR;
    default: return EIO;
    }
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "con", "nul", "aux", "prn", "conin$", "conout$", and "com" or "lpt" with
// one digit (the superscripts ¹ ² ³ included).
bool IsDeviceBase(std::wstring base) {
    for (wchar_t &c : base) c = static_cast<wchar_t>(std::towlower(c));
    if (base == L"con" || base == L"nul" || base == L"aux" || base == L"prn" || base == L"conin$" ||
        base == L"conout$")
        return true;
    if (base.size() != 4 || (base.compare(0, 3, L"com") != 0 && base.compare(0, 3, L"lpt") != 0)) return false;
    const wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

// The path in UTF-8, as the programs carry it, so that a name outside the
// ANSI code page opens too. Bytes that are no UTF-8 name nothing.
std::wstring Wide(const char *path) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out.data(), n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

FileHandle Refused(int code, int *systemCode) {
    if (systemCode != nullptr) *systemCode = code;
    return NoFile;
}

}  // namespace

bool IsDeviceName(const wchar_t *path) {
    std::wstring name(path);
    // The last component; "C:con" names the device as well.
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (IsSeparator(name[i])) start = i + 1;
    if (start == 0 && name.size() >= 2 && name[1] == L':') start = 2;
    name.erase(0, start);
    // Up to the first dot or colon ("nul.txt", "con:"), without the spaces
    // that Windows drops before it ("nul .txt").
    name.erase(std::min(name.find_first_of(L".:"), name.size()));
    while (!name.empty() && name.back() == L' ') name.pop_back();
    return IsDeviceBase(name);
}

FileHandle OpenForAppend(const char *path, int *systemCode) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return Refused(ENOENT, systemCode);
    if (IsDeviceName(wide.c_str())) return Refused(NotAFile, systemCode);
    // FILE_APPEND_DATA alone: every write goes to the end in one piece,
    // also beside another program appending to the same file.
    const HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Refused(ErrnoOf(GetLastError()), systemCode);
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return Refused(NotAFile, systemCode);
    }
    return reinterpret_cast<FileHandle>(file);
}

int Append(FileHandle file, const char *bytes, std::size_t length) {
    while (length > 0) {
        const DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes, chunk, &written, nullptr))
            return ErrnoOf(GetLastError());
        if (written == 0) return EIO;
        bytes += written;
        length -= written;
    }
    return 0;
}

void CloseFile(FileHandle file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

}  // namespace talonar::link::trace
