/*
 * Supplies the help's names for serial devices and files on a POSIX system, in one object built on
 * the first call and shared afterwards.
 */
#include "ports.h"

#include "core/port_diagnosis_system.h"

namespace talonar::cli {

const PortHelp &SystemPortHelp() {
    static const PortHelp help{"/dev/ttyUSB*, /dev/ttyACM*", "/dev/ttyS<n-1>", "/dev/ttyUSB0", "/dev/ttyS2",
                               core::port_system::ComVariable(),
                               "$XDG_STATE_HOME/talonar/journal.txt (~/.local/state/talonar/journal.txt)",
                               "/usr/share/doc/talonar/guide-ru.md"};
    return help;
}

}  // namespace talonar::cli
