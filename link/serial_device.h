// A serial device present here, as the system lists it: the one type the
// link finds and every face lists.
#pragma once

#include <string>

namespace talonar::serial {

struct SerialDevice {
    std::string path;         // as an open takes it: /dev/serial/by-id/usb-..., \\.\COM12
    std::string name;         // the system's short name: ttyUSB0, COM12
    std::string description;  // what the system tells of it (the USB product,
                              // the friendly name); empty when nothing
};

}  // namespace talonar::serial
