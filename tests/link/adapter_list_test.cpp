// The adapters the system has, read from a made-up /dev and /sys: which
// devices count, the stable by-id name each is given by, what describes it,
// and their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/serial_port.h"
#include "tests/link/fake_device_tree.h"

namespace talonar::serial {

bool operator==(const SerialDevice &a, const SerialDevice &b) {
    return a.path == b.path && a.name == b.name && a.description == b.description;
}

void PrintTo(const SerialDevice &d, std::ostream *out) {
    *out << "{" << d.path << ", " << d.name << ", \"" << d.description << "\"}";
}

namespace {

using test::FakeDeviceTree;

constexpr char kFtdiId[] = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
constexpr char kProlificId[] = "usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0";

TEST(AdapterListing, ByIdNamesDescriptionsAndOrder) {
    FakeDeviceTree tree;
    for (const char *name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSB1", "ttyS0", "ttyUSB", "ttyUSB1x", "console"})
        tree.Device(name);
    tree.ById(kFtdiId, "ttyUSB10");
    tree.ById("usb-Talonar_Registrar_0001-if00", "ttyACM0");
    tree.ById(kProlificId, "ttyUSB1");
    // A link whose device is gone names nothing.
    tree.ById("usb-Gone_Adapter_1-if00-port0", "ttyUSB7");
    tree.Sysfs("ttyUSB10", "1-2", "FT232R USB UART", "FTDI");
    tree.Sysfs("ttyACM0", "1-3", "", "Talonar");
    // The USB device names nothing: the host controller above it does not
    // stand in; the by-id name does.
    tree.Sysfs("ttyUSB1", "1-4", "", "");

    const std::vector<SerialDevice> expected = {
        {tree.Path("dev/serial/by-id/usb-Talonar_Registrar_0001-if00"), "ttyACM0", "Talonar"},
        {tree.Path("dev/serial/by-id/") + kProlificId, "ttyUSB1", "Prolific Technology Inc. USB-Serial Controller D"},
        // No by-id name, nothing in sysfs.
        {tree.Path("dev/ttyUSB2"), "ttyUSB2", ""},
        {tree.Path("dev/serial/by-id/") + kFtdiId, "ttyUSB10", "FT232R USB UART"},
    };
    EXPECT_EQ(AdapterDevicesUnder(tree.Root()), expected);
    // The same with the root written with a slash at its end.
    EXPECT_EQ(AdapterDevicesUnder(tree.Root() + "/"), expected);
}

TEST(AdapterListing, NoAdaptersGiveAnEmptyList) {
    FakeDeviceTree tree;
    EXPECT_TRUE(AdapterDevicesUnder(tree.Root()).empty()) << "no dev folder at all";
    tree.Device("ttyS0");
    tree.Device("ttyAMA0");
    tree.ById("usb-Gone_Adapter_1-if00-port0", "ttyUSB0");
    EXPECT_TRUE(AdapterDevicesUnder(tree.Root()).empty());
}

// A by-id name and the device it links to are one device; a path that leads
// nowhere is only itself.
TEST(AdapterListing, DeviceIdentityResolvesLinks) {
    FakeDeviceTree tree;
    tree.Device("ttyUSB0");
    tree.Device("ttyUSB1");
    tree.ById(kFtdiId, "ttyUSB0");
    const std::string byId = tree.Path("dev/serial/by-id/") + kFtdiId;
    EXPECT_EQ(DeviceIdentity(byId), DeviceIdentity(tree.Path("dev/ttyUSB0")));
    EXPECT_EQ(DeviceIdentity(tree.Path("dev/serial/../ttyUSB0")), DeviceIdentity(tree.Path("dev/ttyUSB0")));
    EXPECT_NE(DeviceIdentity(byId), DeviceIdentity(tree.Path("dev/ttyUSB1")));
    EXPECT_EQ(DeviceIdentity("/nonexistent/ttyUSB0"), "/nonexistent/ttyUSB0");
}

}  // namespace
}  // namespace talonar::serial
