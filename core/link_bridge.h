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

// What an open came to, in core's words (Opened for Ok; a refusal of a
// command is no outcome of an open and reads as Other).
PortOutcome OutcomeOfOpen(link::PortResult result);

}  // namespace talonar::core
