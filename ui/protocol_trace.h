// The window's protocol trace: TALONAR_TRACE names a file that gets the
// same record of every command as talonar-cli --trace writes.
#pragma once

namespace talonar::ui {

// Starts the trace when TALONAR_TRACE is set. A file that cannot be opened
// is told in a message box; the window then runs without a trace.
void StartTraceFromEnvironment();

}  // namespace talonar::ui
