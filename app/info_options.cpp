#include "app/info_options.h"

#include <string_view>

#include "talonar/version.h"

namespace talonar::app {
namespace {

const char kHelp[] =
    "Usage: talonar [--version | --help]\n"
    "\n"
    "Window for recovering a receipt left open on the fiscal registrar:\n"
    "cancel it, or pay the rest and close it.\n"
    "\n"
    "The window offers the ports COM1 to COM8. COMn is the device named by the\n"
    "environment variable TALONAR_COMn when it is set, otherwise /dev/ttyS<n-1>\n"
    "(e.g. TALONAR_COM1=/dev/ttyUSB0 talonar).\n"
    "\n"
    "TALONAR_TRACE=FILE appends a protocol trace of every command to FILE, the\n"
    "same record as the trace of talonar-cli.\n"
    "\n"
    "  --version   print the version and exit\n"
    "  --help      this text\n"
    "\n"
    "See talonar(1).\n";

}  // namespace

std::optional<int> AnswerInfoOption(int argc, char **argv, std::ostream &out) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            out << "talonar " TALONAR_VERSION "\n";
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            out << kHelp;
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace talonar::app
