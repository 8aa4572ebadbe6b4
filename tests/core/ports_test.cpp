// The window's port list: COM1..COM8, then the devices present that none of
// them is already, each item short enough to read in the port box.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/ports.h"
#include "tests/link/fake_device_tree.h"

namespace talonar::core {
namespace {

struct ItemCase {
    const char *name;
    const char *description;
    const char *item;
};

TEST(PortItem, NameThenWhatTheSystemTells) {
    const ItemCase cases[] = {
        {"ttyUSB0", "FT232R USB UART", "ttyUSB0: FT232R USB UART"},
        {"ttyUSB3", "", "ttyUSB3"},
        // Windows' friendly name ends in the port's own name.
        {"COM12", "USB Serial Port (COM12)", "COM12: USB Serial Port"},
        {"COM12", "USB-SERIAL CH340 (COM3)", "COM12: USB-SERIAL CH340 (COM3)"},
        {"COM9", "COM9", "COM9"},
        {"COM9", " (COM9)", "COM9"},
        // Long texts are cut at 32 characters, letters not bytes.
        {"ttyACM0", "Контрольно-кассовая машина Таллинн-Восток 01", "ttyACM0: Контрольно-кассовая машина Талли…"},
        {"ttyUSB1", "Prolific Technology Inc. USB-Serial Controller D", "ttyUSB1: Prolific Technology Inc. USB-Ser…"},
        // No blank before the ellipsis.
        {"ttyUSB4", "Quad HS USB to UART Bridge Chip B port", "ttyUSB4: Quad HS USB to UART Bridge Chip…"},
        {"ttyUSB2", "FTDI FT232R USB UART A50285BI B1", "ttyUSB2: FTDI FT232R USB UART A50285BI B1"},
    };
    for (const ItemCase &c : cases)
        EXPECT_EQ(PortItemText({"/dev/x", c.name, c.description}), c.item) << c.name << " " << c.description;
}

class WindowPortsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (int n = 1; n <= 8; ++n) ::unsetenv(("TALONAR_COM" + std::to_string(n)).c_str());
    }
    static std::vector<std::string> Items(const std::vector<PortEntry> &entries) {
        std::vector<std::string> items;
        for (const PortEntry &e : entries) items.push_back(e.item);
        return items;
    }
    static std::vector<std::string> Ports(const std::vector<PortEntry> &entries) {
        std::vector<std::string> ports;
        for (const PortEntry &e : entries) ports.push_back(e.port);
        return ports;
    }
    const std::vector<std::string> coms_ = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
};

TEST_F(WindowPortsTest, ComOneToEightWhenNothingIsPresent) {
    const auto entries = WindowPorts({});
    EXPECT_EQ(Items(entries), coms_);
    EXPECT_EQ(Ports(entries), coms_);
}

// A device COM1..COM8 already reaches is offered once, as that COMn: by
// whatever path TALONAR_COMn names it (here /dev/ttyUSB0 for the by-id
// name listed). A device listed twice is offered once too.
TEST_F(WindowPortsTest, DevicesFollowTheComPortsUnlessOneOfThemIsTheDevice) {
    test::FakeDeviceTree tree;
    tree.Device("ttyUSB0");
    tree.Device("ttyUSB1");
    tree.Device("ttyACM0");
    tree.ById("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0");
    const SerialDevice usb0{tree.Path("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"), "ttyUSB0",
                           "FT232R USB UART"};
    const SerialDevice usb1{tree.Path("dev/ttyUSB1"), "ttyUSB1", ""};
    const SerialDevice acm0{tree.Path("dev/ttyACM0"), "ttyACM0", "Talonar"};

    auto entries = WindowPorts({acm0, usb0, usb1});
    std::vector<std::string> items = coms_;
    items.insert(items.end(), {"ttyACM0: Talonar", "ttyUSB0: FT232R USB UART", "ttyUSB1"});
    EXPECT_EQ(Items(entries), items);
    std::vector<std::string> ports = coms_;
    ports.insert(ports.end(), {acm0.path, usb0.path, usb1.path});
    EXPECT_EQ(Ports(entries), ports);

    ::setenv("TALONAR_COM3", tree.Path("dev/ttyUSB0").c_str(), 1);
    ::setenv("TALONAR_COM8", tree.Path("dev/ttyACM0").c_str(), 1);
    entries = WindowPorts({acm0, usb0, usb1, usb1});
    items = coms_;
    items.push_back("ttyUSB1");
    EXPECT_EQ(Items(entries), items);
    EXPECT_EQ(entries.back().port, usb1.path);
}

}  // namespace
}  // namespace talonar::core
