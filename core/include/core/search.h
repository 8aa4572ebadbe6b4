// Searching for the registrar: every given device asked at once, each at
// its speeds in turn, with the registrar status (74 "X") and the short
// wait of a search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/port_outcome.h"

namespace talonar::core {

class TraceFile;

// What a search found on one device: Found, Silent or Noise once it
// opened, else why it did not.
struct PortSearch {
    PortOutcome outcome = PortOutcome::Other;
    std::vector<std::uint32_t> answered;  // the speeds, of those asked, that answered
    int systemCode = 0;                   // the system's error of a failed open
};

// For each of `devices`, what asking it at `speeds` (in that order) found.
// A device that cannot be opened is left at once. With a trace, its
// records stay whole: the ports then take turns.
std::vector<PortSearch> SearchRegistrar(const std::vector<std::string> &devices,
                                        const std::vector<std::uint32_t> &speeds, TraceFile *trace);

}  // namespace talonar::core
