// Arranging a workflow's line in tests where the registrar alone cannot:
// a shorter wait for a silent line than a registrar needs, and a port the
// link refuses to send on (no face can bring that about).
#pragma once

#include <cstdint>

#include "core/link_bridge.h"
#include "core/workflow.h"

namespace talonar::core {

struct WorkflowProbe {
    // A silent line ends a command after `silentReads` empty 100 ms reads.
    static void ShortenWait(Workflow &flow, std::int32_t silentReads) {
        flow.exchange_.line_->port.SetWaitRule({silentReads, link::OrdinaryWait.capMs});
    }
    // The wait's cap: a line that keeps sending is cut off after `ms`.
    static void CapWait(Workflow &flow, std::uint32_t ms) {
        flow.exchange_.line_->port.SetWaitRule({link::OrdinaryWait.silentReads, ms});
    }
    // Closes the port under the workflow: the link then refuses every command.
    static void ClosePort(Workflow &flow) { flow.exchange_.line_->port.Close(); }
};

}  // namespace talonar::core
