// The Windows serial layer and window posting, with no line behind them:
// port names, open failures and what a command does after one, and where a
// result goes when no callback is registered; and the trace's file, which
// is never a device.
#include <windows.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "link/device_name.h"
#include "link/line_speeds.h"
#include "link/link_internal.h"
#include "link/trace.h"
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

// A write carries its bound in the port's time-outs (none at all would let
// it wait for ever); the reads' time-out stays as they set it.
TEST(WindowsPortWrite, WriteTimeOutIsTheWritesBound) {
    const int port = serial::Open(OpenableTerminal, 19200);
    ASSERT_GE(port, 0);
    const HANDLE h = LongToHandle(port);
    const std::uint8_t frame[] = {0x01, 0x24, 0x21, 0x27, 0x05, 0x30, 0x30, 0x37, 0x31, 0x03};
    EXPECT_EQ(serial::Write(port, frame, sizeof frame, 1500), sizeof frame);
    COMMTIMEOUTS t{};
    ASSERT_TRUE(::GetCommTimeouts(h, &t));
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_GT(t.WriteTotalTimeoutConstant, 1000u);
    EXPECT_LE(t.WriteTotalTimeoutConstant, 1500u);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 100u);
    // A read with another time-out keeps the write's.
    std::uint8_t b = 0;
    serial::ReadSetup setup;
    EXPECT_EQ(serial::ReadByte(port, &b, 30, setup), 0);
    COMMTIMEOUTS after{};
    ASSERT_TRUE(::GetCommTimeouts(h, &after));
    EXPECT_EQ(after.ReadTotalTimeoutConstant, 30u);
    EXPECT_EQ(after.WriteTotalTimeoutConstant, t.WriteTotalTimeoutConstant);
    // Nothing queued on an idle line: the drain ends at once.
    EXPECT_TRUE(serial::Drain(port, 1000));
    serial::Close(port);
}

// With nobody reading the far end, the line stops taking bytes: the write
// ends at its bound with what went, not for ever.
TEST(WindowsPortWrite, LineThatTakesNoMoreEndsTheWriteAtItsBound) {
    const int port = serial::Open(OpenableTerminal, 115200);
    ASSERT_GE(port, 0);
    // More than the pseudo-terminal holds.
    const std::vector<std::uint8_t> data(1 << 20, 0x55);
    const auto start = std::chrono::steady_clock::now();
    const std::size_t took = serial::Write(port, data.data(), data.size(), 500);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took, data.size());
    EXPECT_LT(ms.count(), 10000);
    serial::Close(port);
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
    EXPECT_EQ(serial::Write(-1, &b, 1, 100), 0u);
    serial::Purge(-1);
    EXPECT_TRUE(serial::Drain(-1, 100));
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

// --- the trace's file ---------------------------------------------------------

// Windows opens the device for such a last component, in any folder and
// with any extension.
TEST(WindowsTraceName, DeviceNamesInAnyFolderWithAnyExtension) {
    const std::pair<const wchar_t *, bool> cases[] = {
        {L"C:\\Users\\Public\\com1.log", true},
        {L"nul.txt", true},
        {L"NUL", true},
        {L"con", true},
        {L"aux", true},
        {L"Prn.txt", true},
        {L"lpt1", true},
        {L"COM9.TXT", true},
        {L"C:\\logs/Con.tar.gz", true},
        {L"C:con", true},
        {L"nul .txt", true},
        {L"con:", true},
        {L"\\\\.\\COM8", true},
        {L"lpt\u00B9.log", true},
        {L"CONOUT$", true},
        {L"com10.log", false},
        {L"com1a.log", false},
        {L"console.txt", false},
        {L"acon", false},
        {L"lpt.txt", false},
        {L"C:\\con\\trace.txt", false},
        {L"nul.d\\trace.txt", false},
        {L"C:\\Users\\Public\\trace.log", false},
    };
    for (const auto &[path, device] : cases) {
        const std::wstring w(path);
        EXPECT_EQ(trace::IsDeviceName(path), device) << std::string(w.begin(), w.end());
    }
}

class WindowsTrace : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_NE(::GetTempPathA(sizeof temp, temp), 0u);
        dir_ = std::string(temp) + "talonar-trace-" + std::to_string(::GetCurrentProcessId());
        ::CreateDirectoryA(dir_.c_str(), nullptr);
    }
    void TearDown() override {
        for (const std::string &name : Listed()) ::DeleteFileA((dir_ + "\\" + name).c_str());
        ::RemoveDirectoryA(dir_.c_str());
    }
    std::string In(const char *name) const { return dir_ + "\\" + name; }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        const HANDLE find = ::FindFirstFileA((dir_ + "\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
                names.push_back(found.cFileName);
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
        return names;
    }

    std::string dir_;
};

// Refused by the name alone: no file is made in the folder, and no device
// opened.
TEST_F(WindowsTrace, DeviceNameIsRefusedBeforeAnythingIsOpened) {
    for (const char *name : {"com1.log", "NUL.txt", "con"}) {
        Trace trace;
        int code = 0;
        EXPECT_FALSE(trace.Open(In(name).c_str(), &code)) << name;
        EXPECT_EQ(code, ENXIO) << name;
    }
    EXPECT_TRUE(Listed().empty());
}

// Whatever opens as no file on a disk is closed again: a pipe, a device
// reached through a drive.
TEST_F(WindowsTrace, HandleThatIsNoDiskFileIsRefused) {
    const char pipeName[] = R"(\\.\pipe\talonar-trace-test)";
    const HANDLE pipe = ::CreateNamedPipeA(pipeName, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    for (const char *path : {pipeName, R"(Z:\dev\null)"}) {
        Trace trace;
        int code = 0;
        EXPECT_FALSE(trace.Open(path, &code)) << path;
        EXPECT_EQ(code, ENXIO) << path;
    }
    ::CloseHandle(pipe);
}

// An ordinary name is a trace; two traces on one file at once append
// record after record, each part whole.
TEST_F(WindowsTrace, OrdinaryNameIsAppendedTo) {
    const std::string path = In("trace.log");
    Trace first, second;
    ASSERT_TRUE(first.Open(path.c_str(), nullptr));
    ASSERT_TRUE(second.Open(path.c_str(), nullptr));
    auto state = std::make_unique<LinkState>();
    LinkState &s = *state;
    s.PortPath = R"(\\.\COM3)";
    s.BaudRate = 19200;
    s.TxLength = 2;
    s.TxFrame[0] = 0x01;
    s.TxFrame[1] = 0x03;
    s.Result.Command = 76;
    s.Result.NameText = "";
    for (Trace *trace : {&first, &second, &first}) {
        s.Sink = trace;
        trace::Begin(s);
        trace::Sent(s);
        trace::Byte(s, 0x15);
        trace::End(s);
        EXPECT_EQ(trace->WriteError(), 0);
    }
    first.Close();
    second.Close();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string rest =
        "port \\\\.\\COM3 19200\nsent 01 03\nreceived 15\ncommand 76 \nflags 00000000\nstatus 00 00 00 00 00 "
        "00\nfields 0\n\n";
    std::string all = text.str();
    int records = 0;
    for (std::size_t at = 0; at < all.size(); ++records) {
        const std::size_t line = all.find('\n', at);
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(all.compare(at, 5, "time "), 0) << all.substr(at);
        EXPECT_EQ(all.compare(line + 1, rest.size(), rest), 0) << all.substr(line + 1);
        at = line + 1 + rest.size();
    }
    EXPECT_EQ(records, 3);
    EXPECT_EQ(Listed(), std::vector<std::string>{"trace.log"});
}

}  // namespace
}  // namespace talonar::link::test
