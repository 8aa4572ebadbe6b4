// Where a running talonar-sim names its pseudo-terminal, so that a window
// started from the desktop menu, which cannot be told a device by hand,
// lists it among the ports: the file "simulator" in the folder of the user's
// journal (journal_file::Folder), holding the simulator's process id and its
// device. The last simulator started is the one named. Not on Windows (no
// pseudo-terminals there).
#pragma once

#include <optional>
#include <string>

#include "core/ports.h"

namespace talonar::core::simulator_port {

// How the port list describes the simulator's device.
inline constexpr char kDescription[] = "симулятор talonar-sim";

// Names `device` in `folder` as served by this process. False, with
// `systemCode`, when the file could not be written.
bool Publish(const std::string &folder, const std::string &device, int *systemCode);

// Removes the file while it names this process (a simulator started later
// may have named its own device since).
void Withdraw(const std::string &folder);

// The device named in `folder` ("pts/5", described as the simulator), while
// the process that named it lives and the device is there.
std::optional<SerialDevice> Published(const std::string &folder);

}  // namespace talonar::core::simulator_port
