// Windows serial port: \\.\COMn opened for exclusive use, 8N1 in binary mode
// with no flow control, one-byte reads and writes that give up after a
// time-out.
#include "link/serial_port.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "link/device_name.h"
#include "link/line_speeds.h"

namespace talonar::serial {
namespace {

constexpr DWORD QueueBytes = 1024;
// The read time-out applied at open: what the link's reads ask for. A read
// that asks for another one applies it first.
constexpr DWORD OpenReadTimeoutMs = 100;

// The link keeps one port; this is the read time-out last applied to it, so
// that a read does not cost a second system call to set it again.
// Handles are 32-bit values even in 64-bit processes, so the int of the
// interface carries them; INVALID_HANDLE_VALUE is -1 either way.
HANDLE AsHandle(int port) { return LongToHandle(port); }

bool ApplyReadTimeout(HANDLE h, DWORD ms) {
    // A one-byte read returns as soon as a byte is there, or after `ms`
    // with none. All zeros would make reads wait for ever, so no wait at
    // all is asked for the other way. The write time-out stays as it is.
    COMMTIMEOUTS t{};
    if (!::GetCommTimeouts(h, &t)) return false;
    t.ReadIntervalTimeout = ms == 0 ? MAXDWORD : 0;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = ms;
    return ::SetCommTimeouts(h, &t) != FALSE;
}

// A write gives up after `ms` in all, however many bytes it has.
bool ApplyWriteTimeout(HANDLE h, DWORD ms) {
    COMMTIMEOUTS t{};
    if (!::GetCommTimeouts(h, &t)) return false;
    if (t.WriteTotalTimeoutMultiplier == 0 && t.WriteTotalTimeoutConstant == ms) return true;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = ms;
    return ::SetCommTimeouts(h, &t) != FALSE;
}

link::PortResult KindOfOpenError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return link::PortResult::Missing;
        // A serial port held by another handle answers "access denied".
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return link::PortResult::Busy;
        default:
            return link::PortResult::SystemError;
    }
}

// The device setup class of serial and parallel ports, "Ports (COM & LPT)".
constexpr GUID PortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string Utf8(const wchar_t *text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

// The COM number of a port device: the PortName value of its device key.
int PortNumberOf(HDEVINFO set, SP_DEVINFO_DATA &info) {
    const HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return 0;
    wchar_t port[32] = {};
    DWORD size = sizeof port - sizeof port[0];
    DWORD type = 0;
    const LONG r = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(port), &size);
    ::RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ) return 0;
    port[size / sizeof port[0]] = L'\0';
    return ComNumber(Utf8(port));
}

// Friendly names of the port devices present, in UTF-8, by COM number
// ("USB Serial Port (COM12)"). The device map holds no names; ports whose
// driver gives none are missing here.
std::map<int, std::string> FriendlyNames() {
    std::map<int, std::string> names;
    const HDEVINFO set = ::SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return names;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        const int number = PortNumberOf(set, info);
        if (number == 0) continue;
        wchar_t name[256] = {};
        DWORD type = 0;
        if (!::SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME, &type,
                                                 reinterpret_cast<BYTE *>(name), sizeof name - sizeof name[0],
                                                 nullptr) ||
            type != REG_SZ)
            continue;
        if (std::string text = Utf8(name); !text.empty()) names.emplace(number, std::move(text));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return names;
}

}  // namespace

int SystemDeviceName(int port, char *out, std::size_t size) { return ComDevicePath(port, out, size); }

std::string DeviceIdentity(const std::string &path) {
    char device[MAX_PATH];
    const int length = WindowsDevicePath(path, device, sizeof device);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof device) return path;
    // The system's names know no case.
    std::string identity(device, static_cast<std::size_t>(length));
    for (char &c : identity)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return identity;
}

// Every serial port present now, USB adapters included, from the system's
// device map, with the friendly names the Device Manager shows.
std::vector<SerialDevice> AdapterDevices() {
    std::vector<int> numbers;
    HKEY key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD nameSize = sizeof name;
            char data[64];
            DWORD dataSize = sizeof data - 1;
            DWORD type = 0;
            const LONG r = ::RegEnumValueA(key, i, name, &nameSize, nullptr, &type,
                                           reinterpret_cast<BYTE *>(data), &dataSize);
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r != ERROR_SUCCESS || type != REG_SZ) continue;
            data[dataSize] = '\0';
            if (const int n = ComNumber(data)) numbers.push_back(n);
        }
        ::RegCloseKey(key);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const std::map<int, std::string> friendly = numbers.empty() ? std::map<int, std::string>() : FriendlyNames();
    std::vector<SerialDevice> found;
    for (int n : numbers) {
        char device[32];
        if (ComDevicePath(n, device, sizeof device) <= 0) continue;
        const auto it = friendly.find(n);
        found.push_back({device, "COM" + std::to_string(n), it != friendly.end() ? it->second : std::string()});
    }
    return found;
}

int Open(const char *path, std::uint32_t baud, OpenError *error) {
    OpenError ignored;
    OpenError &why = error != nullptr ? *error : ignored;
    why = OpenError{};
    // The DCB would take any rate, 0 included; the list is the same as elsewhere.
    if (!IsLineSpeed(baud)) {
        why = {link::PortResult::Speed, static_cast<int>(ERROR_INVALID_PARAMETER)};
        return -1;
    }

    // COM12 opens as \\.\COM12; a name that is no port (COM0, CON, a file
    // name) opens nothing rather than a file or a DOS device of that name.
    char device[MAX_PATH];
    const int length = WindowsDevicePath(path, device, sizeof device);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof device) {
        const DWORD code = length < 0 ? ERROR_INVALID_NAME : ERROR_FILENAME_EXCED_RANGE;
        why = {KindOfOpenError(code), static_cast<int>(code)};
        return -1;
    }

    // No sharing: a second open of the port, by this program or another,
    // fails. No flags: reads and writes block until done or timed out.
    // The path is UTF-8, as every path inside the programs.
    wchar_t wide[sizeof device];
    const int wideLength = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, device, -1, wide, sizeof device);
    if (wideLength <= 0) {
        why = {KindOfOpenError(ERROR_INVALID_NAME), static_cast<int>(ERROR_INVALID_NAME)};
        return -1;
    }
    HANDLE h = ::CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        why = {KindOfOpenError(code), static_cast<int>(code)};
        return -1;
    }
    auto fail = [h, &why](link::PortResult kind) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(h);
        why = {kind, static_cast<int>(code)};
        return -1;
    };

    (void)::SetupComm(h, QueueBytes, QueueBytes);  // a hint; drivers may keep their own sizes
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb)) return fail(link::PortResult::NotTerminal);
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // Every byte goes through untouched: binary, no parity check, no
    // hardware or XON/XOFF flow control, no error or NUL replacement, and a
    // line error does not stop the port until it is cleared.
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // DTR and RTS raised, as an open raises them on other systems.
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!::SetCommState(h, &dcb)) return fail(link::PortResult::Speed);
    DCB check{};
    check.DCBlength = sizeof check;
    if (!::GetCommState(h, &check)) return fail(link::PortResult::SystemError);
    if (check.BaudRate != baud) {
        ::SetLastError(ERROR_INVALID_PARAMETER);  // the driver kept another rate without saying so
        return fail(link::PortResult::Speed);
    }
    if (!ApplyReadTimeout(h, OpenReadTimeoutMs)) return fail(link::PortResult::SystemError);
    return static_cast<int>(HandleToLong(h));
}

void Close(int port) {
    if (port < 0) return;
    ::CloseHandle(AsHandle(port));
}

void Purge(int port) {
    // Reads and writes here are synchronous, so there is never an operation
    // in flight to abort; clearing both queues is all there is to do.
    if (port >= 0) (void)::PurgeComm(AsHandle(port), PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool Drain(int port, int timeoutMs) {
    if (port < 0) return true;
    // FlushFileBuffers has no time-out: the output queue is asked until it
    // is empty.
    constexpr DWORD QueueCheckMs = 5;
    const HANDLE h = AsHandle(port);
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        DWORD errors = 0;
        COMSTAT stat{};
        // A port that cannot be asked has nothing to wait for; its write will fail.
        if (!::ClearCommError(h, &errors, &stat) || stat.cbOutQue == 0) return true;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return false;
        ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, QueueCheckMs)));
    }
}

std::size_t Write(int port, const std::uint8_t *data, std::size_t size, int timeoutMs) {
    if (port < 0) return 0;
    const HANDLE h = AsHandle(port);
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs > 0 ? timeoutMs : 0);
    std::size_t written = 0;
    while (written < size) {
        // Each write gets what is left of the time; a time-out of 0 would
        // have no bound at all.
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        const ULONGLONG left = deadline - now;
        if (!ApplyWriteTimeout(h, static_cast<DWORD>(std::min<ULONGLONG>(left, MAXDWORD - 1)))) break;
        DWORD done = 0;
        const std::size_t rest = size - written;
        const DWORD chunk = rest > MAXDWORD ? MAXDWORD : static_cast<DWORD>(rest);
        // On a time-out the write ends with what went out.
        const BOOL ok = ::WriteFile(h, data + written, chunk, &done, nullptr);
        written += done;
        if (!ok || done < chunk) break;
    }
    return written;
}

int ReadByte(int port, std::uint8_t *out, int timeoutMs, ReadSetup &setup) {
    // -1 is also the pseudo-handle of this process: never read from it.
    if (port < 0) return -1;
    const HANDLE h = AsHandle(port);
    const DWORD ms = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0;
    if (setup.appliedMs != static_cast<int>(ms)) {
        if (!ApplyReadTimeout(h, ms)) return -1;
        setup.appliedMs = static_cast<int>(ms);
    }
    DWORD got = 0;
    if (!::ReadFile(h, out, 1, &got, nullptr)) {
        // The port's error state cleared, so that reading can go on;
        // which line errors there were does not matter here.
        DWORD errors = 0;
        (void)::ClearCommError(h, &errors, nullptr);
        return -1;
    }
    return got == 1 ? 1 : 0;
}

}  // namespace talonar::serial
