// Port arguments: which are COM names, which are device paths, which are no
// port, and what Windows opens for each. Raw strings: the backslashes
// written are the backslashes meant.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "link/device_name.h"

namespace talonar::serial {
namespace {

struct NameCase {
    std::string_view name;
    PortNameKind kind;
    int number;                // ComNumber
    const char *windowsPath;   // nullptr: no port
};

constexpr NameCase Names[] = {
    {"COM1", PortNameKind::Com, 1, R"(\\.\COM1)"},
    {"com3", PortNameKind::Com, 3, R"(\\.\COM3)"},
    {"cOm7", PortNameKind::Com, 7, R"(\\.\COM7)"},
    {"COM9", PortNameKind::Com, 9, R"(\\.\COM9)"},
    {"COM12", PortNameKind::Com, 12, R"(\\.\COM12)"},
    {"COM256", PortNameKind::Com, 256, R"(\\.\COM256)"},
    {"COM257", PortNameKind::Com, 257, R"(\\.\COM257)"},
    {"COM4096", PortNameKind::Com, 4096, R"(\\.\COM4096)"},
    // Device paths stay as they are.
    {R"(\\.\COM12)", PortNameKind::Path, 0, R"(\\.\COM12)"},
    {R"(\\.\com3)", PortNameKind::Path, 0, R"(\\.\com3)"},
    {R"(\\.\pipe\x)", PortNameKind::Path, 0, R"(\\.\pipe\x)"},
    {R"(C:\ports\COM1)", PortNameKind::Path, 0, R"(C:\ports\COM1)"},
    {"/dev/ttyUSB0", PortNameKind::Path, 0, "/dev/ttyUSB0"},
    {"./COM1", PortNameKind::Path, 0, "./COM1"},
    // No port: these would open a file or a DOS device of that name.
    {"", PortNameKind::NotAPort, 0, nullptr},
    {"COM", PortNameKind::NotAPort, 0, nullptr},
    {"com", PortNameKind::NotAPort, 0, nullptr},
    {"COM0", PortNameKind::NotAPort, 0, nullptr},
    {"COM01", PortNameKind::NotAPort, 0, nullptr},
    {"COM4097", PortNameKind::NotAPort, 0, nullptr},
    {"COM99999999999999999999", PortNameKind::NotAPort, 0, nullptr},
    {"COMx", PortNameKind::NotAPort, 0, nullptr},
    {"COM1a", PortNameKind::NotAPort, 0, nullptr},
    {"COM1:", PortNameKind::NotAPort, 0, nullptr},
    {"COM-1", PortNameKind::NotAPort, 0, nullptr},
    {"COM+1", PortNameKind::NotAPort, 0, nullptr},
    {"COM 1", PortNameKind::NotAPort, 0, nullptr},
    {" COM1", PortNameKind::NotAPort, 0, nullptr},
    {"COM1 ", PortNameKind::NotAPort, 0, nullptr},
    {"XCOM1", PortNameKind::NotAPort, 0, nullptr},
    {"LPT1", PortNameKind::NotAPort, 0, nullptr},
    {"CON", PortNameKind::NotAPort, 0, nullptr},
    {"ttyUSB0", PortNameKind::NotAPort, 0, nullptr},
    {std::string_view("COM1\0", 5), PortNameKind::NotAPort, 0, nullptr},
    {std::string_view("/dev/ttyS0\0x", 12), PortNameKind::NotAPort, 0, nullptr},
};

TEST(PortName, KindNumberAndWindowsPath) {
    for (const NameCase &c : Names) {
        SCOPED_TRACE(std::string("name \"") + std::string(c.name) + "\"");
        EXPECT_EQ(KindOfPortName(c.name), c.kind);
        EXPECT_EQ(ComNumber(c.name), c.number);
        char out[64];
        std::memset(out, 'z', sizeof out);
        const int n = WindowsDevicePath(c.name, out, sizeof out);
        if (c.windowsPath == nullptr) {
            EXPECT_EQ(n, -1);
        } else {
            EXPECT_EQ(n, static_cast<int>(std::strlen(c.windowsPath)));
            EXPECT_STREQ(out, c.windowsPath);
        }
    }
}

TEST(PortName, ComDevicePathOfANumber) {
    char out[32];
    EXPECT_EQ(ComDevicePath(1, out, sizeof out), 8);
    EXPECT_STREQ(out, R"(\\.\COM1)");
    EXPECT_EQ(ComDevicePath(HighestComNumber, out, sizeof out), 11);
    EXPECT_STREQ(out, R"(\\.\COM4096)");
    for (const int number : {0, -1, HighestComNumber + 1})
        EXPECT_EQ(ComDevicePath(number, out, sizeof out), -1) << number;
}

// A buffer too small gets a cut, terminated text and the full length, as
// snprintf gives: the caller tells that it did not fit.
TEST(PortName, ShortBufferIsCutAndTold) {
    char out[6];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(WindowsDevicePath("COM12", out, sizeof out), 9);
    EXPECT_STREQ(out, R"(\\.\C)");
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(WindowsDevicePath("/dev/ttyUSB0", out, sizeof out), 12);
    EXPECT_STREQ(out, "/dev/");
    EXPECT_EQ(WindowsDevicePath("/dev/ttyUSB0", nullptr, 0), 12);
}

}  // namespace
}  // namespace talonar::serial
