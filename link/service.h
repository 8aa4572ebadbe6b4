// What the service command line and the window's protocol trace need from
// the link beyond its C interface: opening a port by its device path with
// the reason of a failure, a shorter wait for searching, and the trace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/serial_port.h"

namespace talonar::link {

// Opens the device at `path` exactly as OpenPort opens COMn: afterwards
// commands are accepted. Returns the port handle or -1; on -1 `error`, when
// given, says why.
std::int32_t OpenDevice(const char *path, std::uint32_t baud, serial::OpenError *error);

// How long a command waits: the empty 100 ms reads in a row that end a wait
// without an answer, and the cap on a wait that bytes keep alive.
struct WaitRule {
    std::int32_t silentReads;
    std::uint32_t capMs;
};
// Every ordinary command: about 5 s of silence, one minute at most.
extern const WaitRule OrdinaryWait;
// Asking an unknown port whether a registrar is there: a silent port costs
// 0.4 s, garbage at a wrong speed at most 0.5 s.
extern const WaitRule SearchWait;
void SetWaitRule(WaitRule rule);

// Starts appending one record per command to the file at `path`. False when
// it cannot be opened (a FIFO without a reader included: opening never
// waits); `systemCode` then holds the system's error number. A record's
// time, port and sent lines are written when the request has gone out, the
// rest after the command's wait; nothing is written and nothing allocated
// while the line is being read.
bool StartTrace(const char *path, int *systemCode);
// The system's error number of the first trace write that failed since
// StartTrace, 0 when none. After a failure nothing more is written; the
// caller tells it once.
int TraceWriteError();
void StopTrace();

}  // namespace talonar::link
