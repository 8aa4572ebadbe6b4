// A made-up /dev and /sys in a temporary folder, for the adapter listing
// (serial::AdapterDevicesUnder): device nodes, udev's by-id links and the
// USB devices sysfs shows above a tty, laid out as the kernel lays them.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace talonar::test {

class FakeDeviceTree {
public:
    FakeDeviceTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "talonar-devices-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        root_ = pattern;
    }
    ~FakeDeviceTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FakeDeviceTree(const FakeDeviceTree &) = delete;
    FakeDeviceTree &operator=(const FakeDeviceTree &) = delete;

    std::string Root() const { return root_.string(); }
    std::string Path(const std::string &relative) const { return (root_ / relative).string(); }

    // dev/<name>: a plain file, or a link to `target` (a pty, say).
    void Device(const std::string &name, const std::string &target = {}) {
        if (target.empty())
            Write("dev/" + name, "");
        else
            Link("dev/" + name, target);
    }
    // dev/serial/by-id/<name>, linked as udev links it: ../../<device>.
    void ById(const std::string &name, const std::string &device) {
        Link("dev/serial/by-id/" + name, "../../" + device);
    }
    // sys/class/tty/<tty>/device pointing at the tty's port under the USB
    // device `usb` (sys/devices/.../<usb>), whose files are given (empty:
    // left out). A ttyUSB's device is its port below the interface; a
    // ttyACM's is the interface itself.
    void Sysfs(const std::string &tty, const std::string &usb, const std::string &product,
               const std::string &manufacturer) {
        const std::string device = "sys/devices/pci0000:00/0000:00:14.0/usb1/" + usb;
        const std::string interface = device + "/" + usb + ":1.0";
        const bool acm = tty.rfind("ttyACM", 0) == 0;
        const std::string port = acm ? interface : interface + "/" + tty;
        std::filesystem::create_directories(root_ / port);
        Write(device + "/idVendor", "0403\n");
        if (!product.empty()) Write(device + "/product", product + "\n");
        if (!manufacturer.empty()) Write(device + "/manufacturer", manufacturer + "\n");
        // The host controller above has names of its own, never the adapter's.
        Write("sys/devices/pci0000:00/0000:00:14.0/usb1/idVendor", "1d6b\n");
        Write("sys/devices/pci0000:00/0000:00:14.0/usb1/product", "xHCI Host Controller\n");
        std::filesystem::create_directories(root_ / "sys/class/tty" / tty);
        Link("sys/class/tty/" + tty + "/device", "../../../../" + port);
    }

private:
    void Write(const std::string &relative, const std::string &text) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }
    void Link(const std::string &relative, const std::string &target) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::filesystem::create_symlink(target, root_ / relative);
    }

    std::filesystem::path root_;
};

}  // namespace talonar::test
