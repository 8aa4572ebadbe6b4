// The protocol trace's file, as ports share it. A record's request is
// written when it goes out; the bytes of the wait are kept in the port's
// fixed buffers and written with the rest of the record after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "link/port.h"

namespace talonar::link {

// The file's own buffer: a few records, written out at each part's end.
inline constexpr std::size_t TraceFileBufferBytes = 16384;

struct Trace::File {
    std::FILE *file = nullptr;
    char buffer[TraceFileBufferBytes];
    int writeError = 0;  // errno of the first write that failed
    std::mutex held;     // one record at a time
};

namespace trace {

// The lock a port holds from a record's request to its end.
inline std::mutex &MutexOf(Trace &trace) { return trace.Internals().held; }

// Opens `path` for appending without waiting for anything (a FIFO without
// a reader fails); null and `systemCode` set when it cannot. One
// implementation file per platform.
std::FILE *OpenForAppend(const char *path, int *systemCode);

}  // namespace trace
}  // namespace talonar::link
