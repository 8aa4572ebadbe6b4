// What core's own code needs of the link behind its faces: the port and
// trace objects, and the link's results in core's words. Not for the faces.
#pragma once

#include "core/exchange.h"
#include "core/trace_file.h"
#include "link/port.h"

namespace talonar::core {

struct TraceFile::Impl {
    link::Trace trace;
};

struct Exchange::Line {
    link::Port port;
};

// Why a port did not open, in core's words (None for Ok; a refusal of a
// command is no open problem and reads as Other).
OpenProblem ProblemOf(link::PortResult result);

}  // namespace talonar::core
