// talonar --version and --help: answered before the window system is
// touched, so they work without a display.
#pragma once

#include <optional>
#include <ostream>

namespace talonar::app {

// The exit code when the command line asks only for information, which has
// then been written to out; nothing when the window is to be started. Other
// arguments are left to Qt (-platform and the like).
std::optional<int> AnswerInfoOption(int argc, char **argv, std::ostream &out);

}  // namespace talonar::app
