// The protocol trace as the faces start it: one file that every command's
// record is appended to, shared by the ports that send.
#pragma once

#include <memory>
#include <string>

namespace talonar::core {

class TraceFile {
public:
    TraceFile();
    ~TraceFile();
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;

    // Starts appending to the file at `path`. False when it cannot be opened
    // or is no ordinary file (a link, a directory, a FIFO, a device, a name
    // Windows takes for a device: opening never waits); `systemCode` then
    // holds the system's error number.
    bool Open(const std::string &path, int *systemCode);
    // Starts the trace that is always on when none was asked for: trace.txt
    // beside the journal of operations, rolled over into trace.txt.1 once it
    // has grown past about 1 MB. False when it cannot be had; nobody is told.
    bool OpenBesideJournal();
    // The system's error number of the first write that failed since Open,
    // 0 when none. After a failure nothing more is written.
    int WriteError() const;

    // The link's trace behind it, for core's own code (link_bridge.h).
    struct Impl;
    Impl &Internals() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace talonar::core
