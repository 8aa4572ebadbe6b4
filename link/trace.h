// The protocol trace's file, as ports share it. A record's request is
// written when it goes out; the bytes of the wait are kept in the port's
// fixed buffers and written with the rest of the record after it. Each part
// is laid out in the file's own buffer and goes to the file in one write,
// so that programs tracing into one file never mix within a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "link/port.h"

namespace talonar::link {

namespace trace {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle NoFile = -1;

}  // namespace trace

// Room for one part of a record: the request's lines with a port path as
// long as a system takes, or the rest with every byte a wait keeps.
inline constexpr std::size_t TracePartBytes = 65536;

struct Trace::File {
    trace::FileHandle file = trace::NoFile;
    char part[TracePartBytes];
    std::size_t partLength = 0;
    bool partTooLong = false;  // the part did not fit, and is not written
    int writeError = 0;        // errno of the first write that failed
    std::mutex held;           // one record at a time
};

namespace trace {

// The lock a port holds from a record's request to its end.
inline std::mutex &MutexOf(Trace &trace) { return trace.Internals().held; }

// One implementation file per platform.
//
// Opens `path` for appending without waiting for anything, and only when it
// is an ordinary file: a link at its last component, a directory, a FIFO or
// a device is refused. NoFile and `systemCode` (an errno) set when refused
// or when it cannot be opened.
FileHandle OpenForAppend(const char *path, int *systemCode);
// Writes `length` bytes at the file's end in one call. 0, or the errno of
// why they were not all written; a write that would have to wait is not
// made (EAGAIN).
int Append(FileHandle file, const char *bytes, std::size_t length);
void CloseFile(FileHandle file);

#if defined(_WIN32)
// True when Windows takes the last component of `path` for a device (CON,
// NUL, COM1 and the like, with any extension) and would open that device
// instead of a file.
bool IsDeviceName(const wchar_t *path);
#endif

}  // namespace trace
}  // namespace talonar::link
