// The window's protocol trace: TALONAR_TRACE names a file that gets the
// same record of every command as on Linux and from talonar-cli --trace.
#pragma once

namespace talonar::core {
class View;
}

namespace talonar::win32 {

// Starts the trace when TALONAR_TRACE is set. A file that cannot be opened
// is told in a message box; the window then runs without a trace.
void StartTraceFromEnvironment(core::View &view);

}  // namespace talonar::win32
