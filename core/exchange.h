// One command through the link, as every face sends it: the result record
// is kept, the first error the flags name is told to the operator and
// counted. A command the link refuses to send counts as failed too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/port_outcome.h"
// RetData: the record TForm1's published callback takes.
#include "link/link.h"

namespace talonar::core {

class TraceFile;
class Journal;

// What an open came to.
struct [[nodiscard]] Opened {
    PortOutcome outcome = PortOutcome::Opened;
    int systemCode = 0;        // the system's error number of a failed open; 0 when none
    std::int32_t handle = -1;  // the system's handle of the device opened
    bool Ok() const { return outcome == PortOutcome::Opened; }
};

// A command that failed: its code (0 when the link sent nothing), its flags
// and the message the operator was told for it.
struct Failure {
    std::int32_t command = 0;
    std::uint32_t flags = 0;
    std::string message;
};

class Exchange {
public:
    // `tell` shows a flag's message (UTF-8) and returns when the operator
    // has seen it; `busy` is told when a command starts and ends;
    // `callback`, when given, gets each record and must hand it to Receive
    // (none: Receive takes it directly); `await`, when given, runs each
    // command's transaction and returns when it has ended (a window runs
    // it on a worker and keeps answering, RunAwaited); none: on the
    // calling thread. Records are delivered on the calling thread.
    explicit Exchange(std::function<void(const std::string &)> tell, std::function<void(bool)> busy = {},
                      std::function<void(RetData *)> callback = {},
                      std::function<void(const std::function<void()> &)> await = {});
    ~Exchange();
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    // Opens the device at `device` (a path; DeviceOf maps a COM name) at
    // `baud`, closing the one open before.
    Opened Open(const std::string &device, std::uint32_t baud);
    // Closes the device; commands are refused until the next Open.
    void Close();
    // Records every command in `trace` (null: none); it must outlive its use.
    void SetTrace(TraceFile *trace);
    // Writes every command that changes a receipt to `journal` before it
    // goes out (null: none, as for tools that change no receipt); it must
    // outlive its use.
    void SetJournal(Journal *journal) { journal_ = journal; }
    Journal *JournalInUse() const { return journal_; }
    // The device opened last and its speed, as the journal names them.
    const std::string &Device() const { return device_; }
    std::uint32_t Speed() const { return baud_; }

    // Starts this connection's numbering of commands at an unpredictable
    // value, so that an answer that comes late for an earlier run is not
    // taken for this run's same command.
    void VarySequence();

    // Whether a failure's message is told as the result arrives, or left to
    // the step that first finds out what the failure means (Tell).
    enum class Telling { AtOnce, Later };

    // Resets the error count, sends `command` with its data text and says
    // whether it failed.
    bool Failed(std::int32_t command, const char *data, Telling telling = Telling::AtOnce);

    // Asked before a command that changes the receipt: true when the
    // program is stopping and no such command may start.
    void SetStopping(std::function<bool()> stopping) { stopping_ = std::move(stopping); }
    bool Stopping() const { return stopping_ && stopping_(); }

    // Tells the operator `message`, as a failure's message is told.
    void Tell(const std::string &message) const;

    // Keeps a result record, tells its error's message and counts it;
    // true when it was an error.
    bool Receive(const RetData &result);

    // Results reported as errors since the last command started, a command
    // the link refused included.
    std::int32_t ErrorCount() const { return errorCount_; }
    // The last answer's flags.
    std::uint32_t Flags() const { return last_.ErrorFlags; }

    // Field `index` of the last answer; empty when the answer had none.
    std::string Field(int index) const;
    // The message of the last failure: the flag's, or that the link sent
    // nothing. Empty after a success.
    std::string FailureMessage() const;
    // The last command's failure as plain values.
    Failure LastFailure() const;
    // False when the link refused the last command and sent nothing.
    bool Sent() const { return sent_; }
    // Bytes of the last command's frame that the line took: 0 on a line
    // that took none (the registrar cannot have seen it).
    std::size_t BytesWritten() const;
    // Codes of the commands that went through since the exchange began.
    const std::vector<std::int32_t> &Completed() const { return completed_; }

private:
    friend struct WorkflowProbe;  // tests: shorter waits, a port the link refuses

    struct Line;
    std::unique_ptr<Line> line_;
    // The last result record; its texts are valid until the next command.
    RetData last_{};
    std::int32_t errorCount_ = 0;
    std::function<void(const std::string &)> tell_;
    std::function<void(bool)> busy_;
    std::function<void(RetData *)> callback_;
    std::function<bool()> stopping_;
    std::function<void(const std::function<void()> &)> await_;
    Journal *journal_ = nullptr;
    std::string device_;
    std::uint32_t baud_ = 0;
    Telling telling_ = Telling::AtOnce;
    bool sent_ = false;
    std::vector<std::int32_t> completed_;
};

}  // namespace talonar::core
