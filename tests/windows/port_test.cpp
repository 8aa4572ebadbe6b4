// The Windows serial layer and window posting, with no line behind them:
// port names, open failures and what a command does after one, and where a
// result goes when no callback is registered.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/device_name.h"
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
    char path[64];
    ::_putenv("TALONAR_COM3=");
    ASSERT_TRUE(serial::DevicePath(3, path, sizeof path));
    EXPECT_STREQ(path, "\\\\.\\COM3");
    ASSERT_TRUE(serial::DevicePath(256, path, sizeof path));
    EXPECT_STREQ(path, "\\\\.\\COM256");
    ::_putenv("TALONAR_COM3=\\\\.\\COM12");
    ASSERT_TRUE(serial::DevicePath(3, path, sizeof path));
    EXPECT_STREQ(path, "\\\\.\\COM12");
    ::_putenv("TALONAR_COM3=");
    ASSERT_TRUE(serial::DevicePath(serial::HighestComNumber, path, sizeof path));
    EXPECT_STREQ(path, "\\\\.\\COM4096");
    EXPECT_FALSE(serial::DevicePath(0, path, sizeof path));
    EXPECT_FALSE(serial::DevicePath(serial::HighestComNumber + 1, path, sizeof path));
    EXPECT_FALSE(serial::DevicePath(3, path, 4));  // does not fit
}

TEST(WindowsPortOpen, MissingPortSaysSo) {
    char path[64];
    ASSERT_TRUE(serial::DevicePath(AbsentPort, path, sizeof path));
    serial::OpenError why;
    EXPECT_EQ(serial::Open(path, 19200, &why), -1);
    EXPECT_EQ(why.kind, serial::OpenFailure::Missing);
    EXPECT_EQ(why.systemCode, static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsPortOpen, BareComNameOpensThroughTheDeviceNamespace) {
    // A file of that name in the current directory, which the bare name
    // would open; the port is meant, and there is none.
    const HANDLE f = ::CreateFileA("COM201", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) ::CloseHandle(f);
    serial::OpenError why;
    EXPECT_EQ(serial::Open("COM201", 19200, &why), -1);
    EXPECT_EQ(why.kind, serial::OpenFailure::Missing) << "the file COM201 was opened instead of the port";
    ::DeleteFileA("COM201");
}

// The prefix maps COM8 to /dev/null, a device that is no serial port; no
// test points it elsewhere. The bare name must reach that same device: a
// wrong prefix (\.COM8) or none finds nothing or a file instead.
TEST(WindowsPortOpen, BareComNameReachesTheSameDeviceAsItsPath) {
    serial::OpenError byPath;
    EXPECT_EQ(serial::Open(R"(\\.\COM8)", 19200, &byPath), -1);
    ASSERT_EQ(byPath.kind, serial::OpenFailure::NotTerminal) << "COM8 of the test prefix is /dev/null";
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
        EXPECT_EQ(why.kind, serial::OpenFailure::Missing) << name;
        EXPECT_EQ(why.systemCode, static_cast<int>(ERROR_INVALID_NAME)) << name;
    }
    ::DeleteFileA("COM0");
    ::DeleteFileA("COM1a");
}

TEST(WindowsPortOpen, FileIsNoSerialPort) {
    char dir[MAX_PATH];
    char path[MAX_PATH];
    ASSERT_NE(::GetTempPathA(sizeof dir, dir), 0u);
    ASSERT_NE(::GetTempFileNameA(dir, "tln", 0, path), 0u);
    serial::OpenError why;
    EXPECT_EQ(serial::Open(path, 19200, &why), -1);
    EXPECT_EQ(why.kind, serial::OpenFailure::NotTerminal);
    EXPECT_NE(why.systemCode, 0);
    ::DeleteFileA(path);
}

TEST(WindowsPortOpen, NothingIsDoneWithTheInvalidHandle) {
    std::uint8_t b = 0;
    EXPECT_EQ(serial::ReadByte(-1, &b, 100), -1);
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

    const std::vector<std::string> devices = serial::AdapterDevices();

    for (const Value &v : values) ::RegDeleteValueA(key, v.name);
    ::RegCloseKey(key);

    std::vector<int> numbers;
    for (const std::string &d : devices) {
        ASSERT_EQ(d.rfind("\\\\.\\COM", 0), 0u) << d;
        numbers.push_back(serial::ComNumber(d.substr(4)));
        ASSERT_NE(numbers.back(), 0) << d;
    }
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end()) << "a port listed twice";
    for (int n : {3, 31, 212}) EXPECT_EQ(std::count(numbers.begin(), numbers.end(), n), 1) << n;
}

TEST_F(WindowsLink, CommandAfterAFailedOpenReportsNoAnswerAtOnce) {
    EXPECT_EQ(OpenPort(AbsentPort, 19200), -1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExecuteCommand(nullptr, Collect, 9, 74, "X"), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_LT(ms.count(), 2000) << "no read time-out is waited out on an invalid handle";
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
    EXPECT_EQ(delivered[0].UserValue, 9);
}

TEST_F(WindowsLink, ResultIsPostedToTheWindowWithPostMessage) {
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(OpenPort(AbsentPort, 19200), -1);
    ASSERT_EQ(ExecuteCommand(nullptr, nullptr, 0, 76, "T"), 0);  // no callback registered
    ASSERT_EQ(ExecuteCommand(Window(), nullptr, 4, 74, "X"), 0);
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
    // Nothing went to the thread's own queue for the command without a window.
    EXPECT_EQ(::PeekMessageA(&msg, reinterpret_cast<HWND>(-1), ResultMessage, ResultMessage,
                             PM_REMOVE),
              0);
}

TEST_F(WindowsLink, HookTakesThePlaceOfPostMessage) {
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(OpenPort(AbsentPort, 19200), -1);
    SetPostMessageHook(Hook);
    ASSERT_EQ(ExecuteCommand(Window(), nullptr, 0, 57, ""), 0);
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0].window, static_cast<WindowHandle>(Window()));
    EXPECT_EQ(hooked[0].message, static_cast<std::uint32_t>(ResultMessage));
    EXPECT_EQ(hooked[0].wParam, 57u);
    MSG msg{};
    EXPECT_FALSE(Take(Window(), &msg));
}

TEST_F(WindowsLink, RegisteredCallbackWinsOverTheWindow) {
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(OpenPort(AbsentPort, 19200), -1);
    ASSERT_EQ(ExecuteCommand(nullptr, Collect, 0, 76, "T"), 0);
    ASSERT_EQ(ExecuteCommand(Window(), nullptr, 0, 74, "X"), 0);
    EXPECT_EQ(delivered.size(), 2u);
    MSG msg{};
    EXPECT_FALSE(Take(Window(), &msg));
}

}  // namespace
}  // namespace talonar::link::test
