// The registrar link as an object: one serial port with its answer
// receiver, sequence counter, buffers, wait rule and trace. Each Port is
// independent of every other, so several ports can be asked at once (one
// thread each); one Port serves one thread at a time. The C interface of
// link.h is a thin layer over one such object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/link.h"
#include "link/port_result.h"
#include "link/serial_port.h"

namespace talonar::link {

struct LinkState;
class Trace;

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

class Port {
public:
    Port();
    ~Port();  // closes the device
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    // Opens the device at `path` for exclusive use, raw 8N1 at `baud`,
    // closing the device this port had open first.
    PortResult Open(const char *path, std::uint32_t baud);
    // Opens COM<number> as OpenPort names it: $TALONAR_COM<number>, else the
    // system's own device for it (a number it has none for is Missing).
    PortResult OpenCom(int number, std::uint32_t baud);
    // Closes the device; commands are refused until the next Open.
    void Close();
    // Whether a device is open.
    bool IsOpen() const;
    // The system's handle of the open device; -1 when none is open.
    std::int32_t Handle() const;
    // The system's error number of the last failed open; 0 when there is none.
    int SystemCode() const;
    // Bytes that came during the last command's wait, whatever they were.
    std::size_t BytesInLastWait() const;
    // Bytes of the last command's frame the system took, fewer than the
    // frame when the line took no more within the bound: a payment whose
    // frame could not be written whole is "not sent" only when none left,
    // else unknown.
    std::size_t BytesWrittenInLastCommand() const;

    // Sends one command (the data text at most MaxDataText characters),
    // waits for its answer and the quiet line by the wait rule. Ok: the
    // answer, or that none came, is in Record(); a line that takes no
    // write within the frame's bound ends it with no answer at once.
    // Anything else: refused, nothing sent, and Record() is as it was.
    PortResult Send(std::int32_t command, const char *data, std::int32_t userValue = 0);
    // The last command's record; its texts stay valid until this port's next
    // command.
    const RetData &Record() const;

    void SetWaitRule(WaitRule rule);
    // The next command's SEQ follows `value` (taken modulo the protocol's
    // range) instead of the count so far.
    void ContinueSequenceFrom(std::uint32_t value);
    // Records every command in `trace` (null: none). The trace must outlive
    // its use here; several ports may share one.
    void SetTrace(Trace *trace);

    // The receiver's, decoder's and transaction's state, for the link's own
    // code and its tests.
    LinkState &State() { return *state_; }

private:
    std::unique_ptr<LinkState> state_;
};

// The protocol trace: one record per command, appended to a file. A
// record's time, port and sent lines are written when the request has gone
// out, the rest after the command's wait; nothing is written and nothing
// allocated while the line is being read. Shared by ports, one record at a
// time: a port holds the trace from its request to its record's end.
class Trace {
public:
    Trace();
    ~Trace();
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;

    // Starts appending to the file at `path`. False when it cannot be opened
    // (a FIFO without a reader included: opening never waits); `systemCode`
    // then holds the system's error number.
    bool Open(const char *path, int *systemCode);
    void Close();
    // The system's error number of the first write that failed since Open,
    // 0 when none. After a failure nothing more is written.
    int WriteError() const;

    struct File;
    // The file's state, for the link's own code.
    File &Internals() { return *file_; }

private:
    std::unique_ptr<File> file_;
};

}  // namespace talonar::link
