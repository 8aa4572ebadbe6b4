#include <cstring>

#include "cli/ports.h"

namespace talonar::cli {

std::string SystemErrorText(int code) { return std::strerror(code); }

const PortHelp &SystemPortHelp() {
    static const PortHelp help{"/dev/ttyUSB*, /dev/ttyACM*", "/dev/ttyS<n-1>", "/dev/ttyUSB0", "/dev/ttyS2",
                               "$TALONAR_COMn",
                               "$XDG_STATE_HOME/talonar/journal.txt (~/.local/state/talonar/journal.txt)",
                               "/usr/share/doc/talonar/guide-ru.md"};
    return help;
}

}  // namespace talonar::cli
