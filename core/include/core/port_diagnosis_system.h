// What the system can tell of a port that did not open, one file per
// platform: who may open the device, and how its shell names the variable
// that maps a COM name. (The error's text: journal_file::ErrorText.)
#pragma once

#include <string>

namespace talonar::core::port_system {

// Who may open a file, as its owner, group and mode say.
struct Access {
    bool known = false;         // false: the system keeps no such thing, or the file could not be looked at
    unsigned ownerId = 0;
    std::string owner;          // the owner's name; empty when the system has none for it
    unsigned groupId = 0;
    std::string group;          // the group's name; empty when the system has none for it
    bool groupMayOpen = false;  // the group may read and write it
};
Access AccessOf(const std::string &path);

// TALONAR_COMn as this system's shell writes it: "$TALONAR_COMn".
const char *ComVariable();

}  // namespace talonar::core::port_system
