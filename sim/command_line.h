// talonar-sim's command line: what the technician asks the simulator to
// play, and the --help that tells it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace talonar::sim {

struct CommandLine {
    enum class Then { Serve, Help, Version };
    Then then = Then::Serve;
    Options options;  // onlySpeed: the window's default speed unless --speed
    std::vector<FaultRule> faults;
    std::string pathFile;
    bool quiet = false;
};

// Bad input, told in the words the user typed.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

CommandLine ParseCommandLine(const std::vector<std::string> &args);

std::string HelpText();

}  // namespace talonar::sim
