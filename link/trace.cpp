// The protocol trace: one record per command, appended to a file in two
// parts, the request when it goes out and the rest after the command's
// wait. While the line is read, bytes only go into the port's fixed
// buffers; each part is laid out in the file's fixed buffer and written in
// one call, so no command allocates and no line is torn.
#include "link/trace.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "link/cp1251.h"
#include "link/link_internal.h"

namespace talonar::link {
namespace trace {
namespace {

// Lays out one part of a record in a trace's buffer, then writes it.
struct Writer {
    Trace::File *F;

    explicit Writer(Trace::File *file) : F(file) {
        F->partLength = 0;
        F->partTooLong = false;
    }

    void Put(const char *text, std::size_t length) {
        if (length > sizeof F->part - F->partLength) {
            F->partTooLong = true;
            return;
        }
        std::memcpy(F->part + F->partLength, text, length);
        F->partLength += length;
    }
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

    // Writes out a part of a record in one call. The first failure is kept
    // and ends the trace's writing: records after a lost part could not be
    // trusted to be whole, and a full disk would fail every command's write
    // again. A part that would block is lost the same way, so that a slow
    // file never holds the port (nor the ports that share the trace).
    void FinishPart() {
        if (F->partTooLong) {
            F->writeError = EMSGSIZE;
            return;
        }
        F->writeError = Append(F->file, F->part, F->partLength);
    }
};

// The port's trace file, when records are to be written to it.
Trace::File *Writing(const LinkState &s) {
    if (s.Sink == nullptr) return nullptr;
    Trace::File &file = s.Sink->Internals();
    return file.file != NoFile && file.writeError == 0 ? &file : nullptr;
}

}  // namespace

void Begin(LinkState &s) {
    if (Writing(s) == nullptr) return;
    s.TraceStarted = std::chrono::system_clock::now();
    s.TraceReceivedCount = 0;
}

void Sent(LinkState &s) {
    Trace::File *const file = Writing(s);
    if (file == nullptr) return;
    Writer w{file};
    w.Put("time ");
    w.PutTime(s.TraceStarted);
    w.Put("\nport ");
    w.Put(s.PortPath.c_str(), s.PortPath.size());
    w.Put(" ");
    w.PutNumber(s.BaudRate);
    w.Put("\nsent ");
    w.PutHexBytes(s.TxFrame, s.TxLength);
    w.Put("\n");
    w.FinishPart();
}

void Byte(LinkState &s, std::uint8_t b) {
    if (s.Sink == nullptr) return;
    if (s.TraceReceivedCount < TraceReceivedRoom) s.TraceReceived[s.TraceReceivedCount] = b;
    ++s.TraceReceivedCount;
}

void End(LinkState &s) {
    Trace::File *const file = Writing(s);
    if (file == nullptr) return;
    Writer w{file};
    const RetData &r = s.Result;
    w.Put("received ");
    const std::size_t kept = s.TraceReceivedCount < TraceReceivedRoom ? s.TraceReceivedCount : TraceReceivedRoom;
    w.PutHexBytes(s.TraceReceived, kept);
    if (s.TraceReceivedCount > kept) {
        w.Put("\nreceived-not-kept ");
        w.PutNumber(s.TraceReceivedCount - kept);
    }
    w.Put("\ncommand ");
    w.PutNumber(r.Command);
    w.Put(" ");
    w.PutText(r.NameText);
    w.Put("\nflags ");
    w.PutNumber(r.ErrorFlags, 16, 8);
    w.Put("\nstatus ");
    w.PutHexBytes(r.StatusBytes, sizeof r.StatusBytes);
    w.Put("\nfields ");
    w.PutNumber(r.FieldCount);
    for (int i = 0; i < r.FieldCount && i < MaxFields; ++i) {
        w.Put(" ");
        w.PutQuoted(r.Fields[i] != nullptr ? r.Fields[i] : "");
    }
    w.Put("\n\n");
    w.FinishPart();
}

}  // namespace trace

Trace::Trace() : file_(std::make_unique<File>()) {}

Trace::~Trace() { Close(); }

bool Trace::Open(const char *path, int *systemCode) {
    Close();
    std::lock_guard<std::mutex> held(file_->held);
    file_->writeError = 0;
    const trace::FileHandle file = trace::OpenForAppend(path, systemCode);
    if (file == trace::NoFile) return false;
    file_->file = file;
    return true;
}

int Trace::WriteError() const { return file_->writeError; }

void Trace::Close() {
    std::lock_guard<std::mutex> held(file_->held);
    if (file_->file == trace::NoFile) return;
    trace::CloseFile(file_->file);
    file_->file = trace::NoFile;
}

}  // namespace talonar::link
