// The protocol trace: one record per command, appended to a file in two
// parts, the request when it goes out and the rest after the command's
// wait. While the line is read, bytes only go into fixed buffers; the file
// is written with a buffer of its own, so no command allocates.
#include "link/trace.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "link/cp1251.h"
#include "link/link_internal.h"
#include "link/service.h"

namespace talonar::link {
namespace trace {
namespace {

// The file's own buffer: a few records, written out at each command's end.
constexpr std::size_t FileBufferBytes = 16384;

struct Recorder {
    std::FILE *file = nullptr;
    char fileBuffer[FileBufferBytes];
    std::chrono::system_clock::time_point started{};
    std::uint8_t received[ReceivedRoom];
    std::size_t receivedCount = 0;  // every byte of the wait, kept or not
    int writeError = 0;             // errno of the first write that failed
};

Recorder R;

void Put(const char *text, std::size_t length) { std::fwrite(text, 1, length, R.file); }
void Put(const char *text) { Put(text, std::strlen(text)); }

template <typename Number>
void PutNumber(Number value, int base = 10, int width = 0) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) Put("0", 1);
    for (char *p = digits; p != end; ++p)
        if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
    Put(digits, static_cast<std::size_t>(end - digits));
}

void PutHexBytes(const std::uint8_t *bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) Put(" ", 1);
        PutNumber(static_cast<unsigned>(bytes[i]), 16, 2);
    }
}

// Windows-1251 text as UTF-8.
void PutText(const char *text) {
    char utf8[3];
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
        Put(utf8, Utf8OfCp1251(*p, utf8));
}

// A field in double quotes; quote, backslash and control bytes escaped.
void PutQuoted(const char *text) {
    Put("\"", 1);
    char utf8[3];
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
        if (*p == '"' || *p == '\\') {
            Put("\\", 1);
            Put(reinterpret_cast<const char *>(p), 1);
        } else if (*p < 0x20 || *p == 0x7F) {
            Put("\\x", 2);
            PutNumber(static_cast<unsigned>(*p), 16, 2);
        } else {
            Put(utf8, Utf8OfCp1251(*p, utf8));
        }
    }
    Put("\"", 1);
}

void PutTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss time{floor<milliseconds>(t - day)};
    PutNumber(static_cast<int>(date.year()), 10, 4);
    Put("-", 1);
    PutNumber(static_cast<unsigned>(date.month()), 10, 2);
    Put("-", 1);
    PutNumber(static_cast<unsigned>(date.day()), 10, 2);
    Put("T", 1);
    PutNumber(time.hours().count(), 10, 2);
    Put(":", 1);
    PutNumber(time.minutes().count(), 10, 2);
    Put(":", 1);
    PutNumber(time.seconds().count(), 10, 2);
    Put(".", 1);
    PutNumber(time.subseconds().count(), 10, 3);
    Put("Z", 1);
}

// Writes out a part of a record. The first failure is kept and ends the
// trace's writing: records after a lost part could not be trusted to be
// whole, and a full disk would fail every command's write again.
void FinishPart() {
    if (std::fflush(R.file) == 0 && !std::ferror(R.file)) return;
    R.writeError = errno != 0 ? errno : EIO;
}

}  // namespace

bool On() { return R.file != nullptr && R.writeError == 0; }

void Begin() {
    if (!On()) return;
    R.started = std::chrono::system_clock::now();
    R.receivedCount = 0;
}

void Sent() {
    if (!On()) return;
    const LinkState &s = State;
    errno = 0;
    Put("time ");
    PutTime(R.started);
    Put("\nport ");
    Put(s.PortPath);
    Put(" ");
    PutNumber(s.BaudRate);
    Put("\nsent ");
    PutHexBytes(s.TxFrame, s.TxLength);
    Put("\n");
    FinishPart();
}

void Byte(std::uint8_t b) {
    if (!On()) return;
    if (R.receivedCount < ReceivedRoom) R.received[R.receivedCount] = b;
    ++R.receivedCount;
}

void End() {
    if (!On()) return;
    const LinkState &s = State;
    const RetData &r = s.Result;
    errno = 0;
    Put("received ");
    const std::size_t kept = R.receivedCount < ReceivedRoom ? R.receivedCount : ReceivedRoom;
    PutHexBytes(R.received, kept);
    if (R.receivedCount > kept) {
        Put("\nreceived-not-kept ");
        PutNumber(R.receivedCount - kept);
    }
    Put("\ncommand ");
    PutNumber(r.Command);
    Put(" ");
    PutText(r.NameText);
    Put("\nflags ");
    PutNumber(r.ErrorFlags, 16, 8);
    Put("\nstatus ");
    PutHexBytes(r.StatusBytes, sizeof r.StatusBytes);
    Put("\nfields ");
    PutNumber(r.FieldCount);
    for (int i = 0; i < r.FieldCount && i < MaxFields; ++i) {
        Put(" ");
        PutQuoted(r.Fields[i] != nullptr ? r.Fields[i] : "");
    }
    Put("\n\n");
    FinishPart();
}

}  // namespace trace

bool StartTrace(const char *path, int *systemCode) {
    StopTrace();
    trace::R.writeError = 0;
    std::FILE *file = trace::OpenForAppend(path, systemCode);
    if (file == nullptr) return false;
    std::setvbuf(file, trace::R.fileBuffer, _IOFBF, sizeof trace::R.fileBuffer);
    trace::R.file = file;
    return true;
}

int TraceWriteError() { return trace::R.writeError; }

void StopTrace() {
    if (trace::R.file == nullptr) return;
    std::fclose(trace::R.file);
    trace::R.file = nullptr;
}

}  // namespace talonar::link
