// Searching for the registrar: every given device asked at once, each at
// its speeds in turn, with the registrar status (74 "X") and the short
// wait of a search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/port.h"

namespace talonar::core {

// For each of `devices`, the speeds (of `speeds`, in that order) at which a
// whole, intact answer came. A device that cannot be opened is left at once.
// With a trace, its records stay whole: the ports then take turns.
std::vector<std::vector<std::uint32_t>> SearchRegistrar(const std::vector<std::string> &devices,
                                                        const std::vector<std::uint32_t> &speeds,
                                                        link::Trace *trace);

}  // namespace talonar::core
