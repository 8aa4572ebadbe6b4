// The Windows serial layer and window posting, with no line behind them:
// port names, open failures and what a command does after one, and where a
// result goes when no callback is registered.
#include <windows.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/device_name.h"
#include "link/line_speeds.h"
#include "link/link_internal.h"
#include "tests/support/link_state.h"
#include "link/serial_port.h"

namespace talonar::link::test {
namespace {

// Wine maps COM1 to COM8 to the test prefix's links and numbers real
// devices from COM9 on; nothing is ever this high.
constexpr int AbsentPort = 200;

std::vector<RetData> delivered;
void TALONAR_CALL Collect(RetData *r) { delivered.push_back(*r); }

struct Posted {
    WindowHandle window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};
std::vector<Posted> hooked;
void TALONAR_CALL Hook(WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
    hooked.push_back({w, m, wp, lp});
}

class WindowsLink : public ::testing::Test {
protected:
    void SetUp() override {
        ResetForTesting();
        delivered.clear();
        hooked.clear();
    }
    void TearDown() override {
        ResetForTesting();
        if (window_ != nullptr) ::DestroyWindow(window_);
    }
    // A message-only window of this thread's own.
    HWND Window() {
        if (window_ == nullptr)
            window_ = ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleA(nullptr), nullptr);
        return window_;
    }
    static bool Take(HWND window, MSG *msg) {
        return ::PeekMessageA(msg, window, ResultMessage, ResultMessage, PM_REMOVE) != 0;
    }

    HWND window_ = nullptr;
};

TEST(WindowsPortName, ComNumberOrTheNamedDevice) {
    ::_putenv("TALONAR_COM3=");
    EXPECT_EQ(serial::DevicePath(3), "\\\\.\\COM3");
    EXPECT_EQ(serial::DevicePath(256), "\\\\.\\COM256");
    ::_putenv("TALONAR_COM3=\\\\.\\COM12");
    EXPECT_EQ(serial::DevicePath(3), "\\\\.\\COM12");
    ::_putenv("TALONAR_COM3=");
    EXPECT_EQ(serial::DevicePath(serial::HighestComNumber), "\\\\.\\COM4096");
    EXPECT_EQ(serial::DevicePath(0), "");
    EXPECT_EQ(serial::DevicePath(serial::HighestComNumber + 1), "");
}

TEST(WindowsPortOpen, MissingPortSaysSo) {
    const std::string path = serial::DevicePath(AbsentPort);
    ASSERT_FALSE(path.empty());
    serial::OpenError why;
    EXPECT_EQ(serial::Open(path.c_str(), 19200, &why), -1);
    EXPECT_EQ(why.kind, link::PortResult::Missing);
    EXPECT_EQ(why.systemCode, static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsPortOpen, BareComNameOpensThroughTheDeviceNamespace) {
    // A file of that name in the current directory, which the bare name
    // would open; the port is meant, and there is none.
    const HANDLE f = ::CreateFileA("COM201", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) ::CloseHandle(f);
    serial::OpenError why;
    EXPECT_EQ(serial::Open("COM201", 19200, &why), -1);
    EXPECT_EQ(why.kind, link::PortResult::Missing) << "the file COM201 was opened instead of the port";
    ::DeleteFileA("COM201");
}

// The prefix maps COM8 to /dev/null, a device that is no serial port; no
// test points it elsewhere. The bare name must reach that same device: a
// wrong prefix (\.COM8) or none finds nothing or a file instead.
TEST(WindowsPortOpen, BareComNameReachesTheSameDeviceAsItsPath) {
    serial::OpenError byPath;
    EXPECT_EQ(serial::Open(R"(\\.\COM8)", 19200, &byPath), -1);
    ASSERT_EQ(byPath.kind, link::PortResult::NotTerminal) << "COM8 of the test prefix is /dev/null";
    for (const char *name : {"COM8", "com8"}) {
        serial::OpenError byName;
        EXPECT_EQ(serial::Open(name, 19200, &byName), -1);
        EXPECT_EQ(byName.kind, byPath.kind) << name;
        EXPECT_EQ(byName.systemCode, byPath.systemCode) << name;
    }
}

// Names that are no port open nothing, even where a file or a DOS device of
// that name exists.
TEST(WindowsPortOpen, NameThatIsNoPortOpensNothing) {
    for (const char *file : {"COM0", "COM1a"}) {
        const HANDLE f = ::CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE) << file;
        ::CloseHandle(f);
    }
    for (const char *name : {"COM0", "COM1a", "CON", "NUL", "", " COM8", "COM4097"}) {
        serial::OpenError why;
        EXPECT_EQ(serial::Open(name, 19200, &why), -1) << name;
        EXPECT_EQ(why.kind, link::PortResult::Missing) << name;
        EXPECT_EQ(why.systemCode, static_cast<int>(ERROR_INVALID_NAME)) << name;
    }
    ::DeleteFileA("COM0");
    ::DeleteFileA("COM1a");
}

// A new pseudo-terminal each time it is opened, which Wine takes for a
// serial port: a port that opens, with no line behind it.
constexpr char OpenableTerminal[] = R"(Z:\dev\ptmx)";

// The same rates as elsewhere: the system would take any, 0 (hang-up)
// included. A refused rate opens nothing.
TEST(WindowsPortOpen, OnlyTheListedRatesOpen) {
    for (const std::uint32_t rate : serial::LineSpeeds) {
        serial::OpenError why;
        const int port = serial::Open(OpenableTerminal, rate, &why);
        EXPECT_GE(port, 0) << rate << ": " << static_cast<int>(why.kind) << ", " << why.systemCode;
        serial::Close(port);
    }
    for (const std::uint32_t rate : {0u, 300u, 12345u, 14400u, 2000000u}) {
        serial::OpenError why;
        const int port = serial::Open(OpenableTerminal, rate, &why);
        EXPECT_EQ(port, -1) << rate;
        serial::Close(port);
        EXPECT_EQ(why.kind, link::PortResult::Speed) << rate;
        EXPECT_EQ(why.systemCode, static_cast<int>(ERROR_INVALID_PARAMETER)) << rate;
    }
}

TEST(WindowsPortOpen, FileIsNoSerialPort) {
    char dir[MAX_PATH];
    char path[MAX_PATH];
    ASSERT_NE(::GetTempPathA(sizeof dir, dir), 0u);
    ASSERT_NE(::GetTempFileNameA(dir, "tln", 0, path), 0u);
    serial::OpenError why;
    EXPECT_EQ(serial::Open(path, 19200, &why), -1);
    EXPECT_EQ(why.kind, link::PortResult::NotTerminal);
    EXPECT_NE(why.systemCode, 0);
    ::DeleteFileA(path);
}

TEST(WindowsPortOpen, NothingIsDoneWithTheInvalidHandle) {
    std::uint8_t b = 0;
    serial::ReadSetup setup;
    EXPECT_EQ(serial::ReadByte(-1, &b, 100, setup), -1);
    EXPECT_FALSE(serial::Write(-1, &b, 1));
    serial::Purge(-1);
    serial::Drain(-1);
    serial::Close(-1);
}

// The adapters find asks come from the device map: COM names only, each
// port once, by number (COM31 after COM3, COM212 after both), as the
// device paths Open takes.
TEST(WindowsAdapterDevices, DeviceMapPortsOncePerNumberInNumberOrder) {
    HKEY key;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    struct Value {
        const char *name;
        const char *port;
    };
    const Value values[] = {{"\\Device\\TalonarA", "COM212"}, {"\\Device\\TalonarB", "COM3"},
                            {"\\Device\\TalonarC", "COM31"},  {"\\Device\\TalonarD", "COM3"},
                            {"\\Device\\TalonarE", "LPT1"},   {"\\Device\\TalonarF", "COM03"}};
    for (const Value &v : values)
        ASSERT_EQ(::RegSetValueExA(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE *>(v.port),
                                   static_cast<DWORD>(std::strlen(v.port) + 1)),
                  ERROR_SUCCESS);

    const std::vector<serial::SerialDevice> devices = serial::AdapterDevices();

    for (const Value &v : values) ::RegDeleteValueA(key, v.name);
    ::RegCloseKey(key);

    std::vector<int> numbers;
    for (const serial::SerialDevice &d : devices) {
        ASSERT_EQ(d.path.rfind("\\\\.\\COM", 0), 0u) << d.path;
        numbers.push_back(serial::ComNumber(d.path.substr(4)));
        ASSERT_NE(numbers.back(), 0) << d.path;
        EXPECT_EQ(d.name, d.path.substr(4));
    }
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "a port listed twice";
    for (int n : {3, 31, 212}) EXPECT_EQ(std::count(numbers.begin(), numbers.end(), n), 1) << n;
}

// A port's description is the friendly name of the port device whose
// device key names it (PortName), in UTF-8; a port with no such device has
// none. The device is made here as a driver's setup would make it.
TEST(WindowsAdapterDevices, DescribedByTheFriendlyNameOfTheirPortDevice) {
    const GUID portsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    const HDEVINFO set = ::SetupDiCreateDeviceInfoList(&portsClass, nullptr);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::SetupDiCreateDeviceInfoW(set, L"PORTS", &portsClass, nullptr, nullptr, DICD_GENERATE_ID, &info));
    ASSERT_TRUE(::SetupDiRegisterDeviceInfo(set, &info, 0, nullptr, nullptr, nullptr));
    const wchar_t friendly[] = L"Тестовый порт Talonar (COM213)";
    EXPECT_TRUE(::SetupDiSetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME,
                                                    reinterpret_cast<const BYTE *>(friendly), sizeof friendly));
    const HKEY deviceKey = ::SetupDiCreateDevRegKeyW(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    ASSERT_NE(deviceKey, INVALID_HANDLE_VALUE);
    const wchar_t portName[] = L"COM213";
    EXPECT_EQ(::RegSetValueExW(deviceKey, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE *>(portName),
                               sizeof portName),
              ERROR_SUCCESS);
    ::RegCloseKey(deviceKey);

    HKEY map;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &map, nullptr),
              ERROR_SUCCESS);
    const char *const ports[] = {"COM213", "COM214"};
    auto valueName = [](const char *port) { return std::string("\\Device\\Talonar") + port; };
    for (const char *port : ports)
        ::RegSetValueExA(map, valueName(port).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(port),
                         static_cast<DWORD>(std::strlen(port) + 1));

    const std::vector<serial::SerialDevice> devices = serial::AdapterDevices();

    for (const char *port : ports) ::RegDeleteValueA(map, valueName(port).c_str());
    ::RegCloseKey(map);
    ::SetupDiRemoveDevice(set, &info);
    ::SetupDiDestroyDeviceInfoList(set);

    auto description = [&devices](const char *name) {
        for (const serial::SerialDevice &d : devices)
            if (d.name == name) return d.description;
        return std::string("(not listed)");
    };
    EXPECT_EQ(description("COM213"), "Тестовый порт Talonar (COM213)");
    EXPECT_EQ(description("COM214"), "");
}

TEST_F(WindowsLink, CommandAfterAFailedOpenIsRefusedAtOnce) {
    EXPECT_EQ(OpenPort(AbsentPort, 19200), -1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExecuteCommand(nullptr, Collect, 9, 74, "X"), -1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_LT(ms.count(), 2000) << "no read time-out is waited out on an invalid handle";
    EXPECT_TRUE(delivered.empty());
}

TEST_F(WindowsLink, OpenPortRefusesARateOffTheList) {
    ::_putenv((std::string("TALONAR_COM7=") + OpenableTerminal).c_str());
    EXPECT_EQ(OpenPort(7, 0), -1);
    EXPECT_EQ(OpenPort(7, 12345), -1);
    EXPECT_GE(OpenPort(7, 19200), 0);
    ClosePort();
    ::_putenv("TALONAR_COM7=");
}

// Where a record goes: the registered callback, else the window (with no
// line here, the record of a command is handed over as the link does).
class Delivery : public WindowsLink {
protected:
    void Deliver(WindowHandle window, ResultCallback registered, std::int32_t command, std::int32_t userValue) {
        CInterface &c = TheCInterface();
        c.callback = registered;
        State.Result.Command = command;
        State.Result.UserValue = userValue;
        State.Result.ErrorFlags = FlagNoAnswer;
        c.Deliver(window, command, &State.Result);
    }
};

TEST_F(Delivery, ResultIsPostedToTheWindowWithPostMessage) {
    ASSERT_NE(Window(), nullptr);
    Deliver(Window(), nullptr, 74, 4);
    MSG msg{};
    ASSERT_TRUE(Take(Window(), &msg));
    EXPECT_EQ(msg.message, static_cast<UINT>(ResultMessage));
    EXPECT_EQ(msg.wParam, 74u);
    const auto *r = reinterpret_cast<const RetData *>(msg.lParam);
    ASSERT_EQ(r, &State.Result);
    EXPECT_EQ(r->Command, 74);
    EXPECT_EQ(r->UserValue, 4);
    EXPECT_EQ(r->ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
    EXPECT_FALSE(Take(Window(), &msg)) << "one message per command";
    // A record without a window posts to nobody's queue.
    Deliver(nullptr, nullptr, 76, 0);
    EXPECT_EQ(::PeekMessageA(&msg, reinterpret_cast<HWND>(-1), ResultMessage, ResultMessage, PM_REMOVE), 0);
}

TEST_F(Delivery, HookTakesThePlaceOfPostMessage) {
    ASSERT_NE(Window(), nullptr);
    SetPostMessageHook(Hook);
    Deliver(Window(), nullptr, 57, 0);
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].window, static_cast<WindowHandle>(Window()));
    EXPECT_EQ(hooked[0].message, static_cast<std::uint32_t>(ResultMessage));
    EXPECT_EQ(hooked[0].wParam, 57u);
    MSG msg{};
    EXPECT_FALSE(Take(Window(), &msg));
}

TEST_F(Delivery, RegisteredCallbackWinsOverTheWindow) {
    ASSERT_NE(Window(), nullptr);
    Deliver(Window(), Collect, 74, 0);
    EXPECT_EQ(delivered.size(), 1u);
    MSG msg{};
    EXPECT_FALSE(Take(Window(), &msg));
}

}  // namespace
}  // namespace talonar::link::test
