// One command through the link, as every face sends it: the result record
// is kept, the first error the flags name is told to the operator and
// counted. A command the link refuses to send counts as failed too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// A command that failed: its code, its flags and the message the operator
// was told for it. `sent` is false when the link sent nothing (no code nor
// flags then).
struct Failure {
    std::int32_t command = 0;
    std::uint32_t flags = 0;
    std::string message;
    bool sent = true;
};

// What the exchange tells its face of each command, on the calling thread.
class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    // A flag's message (UTF-8); returns when the operator has seen it.
    virtual void Tell(const std::string &message) = 0;
    // `command` starts; `readBack` when it asks whether an earlier command
    // whose answer was lost went through.
    virtual void Started(std::int32_t command, bool readBack) = 0;
    // The command has ended, also when its wait failed.
    virtual void Ended() = 0;
    // Runs the command's transaction and returns once it has ended.
    virtual void Await(const std::function<void()> &transaction) = 0;
    // The command's record; must hand it to Exchange::Receive.
    virtual void Record(RetData &record) = 0;
};

// What one command came to.
struct [[nodiscard]] Reply {
    std::optional<Failure> failure;  // none: answered without an error
    bool Ok() const { return !failure; }
    // False when the link refused it and nothing went out.
    bool Sent() const { return !failure || failure->sent; }
};

class Exchange {
public:
    // `observer` (null: none) hears of each command; without one nothing is
    // told, each transaction runs on the calling thread and its record is
    // received directly. It must outlive the exchange.
    explicit Exchange(ExchangeObserver *observer = nullptr);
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
    // Why a command goes out.
    enum class Purpose {
        Ask,       // an ordinary command
        ReadBack,  // whether a command whose answer was lost went through
    };

    // Resets the error count and sends `command` with its data text.
    Reply Send(std::int32_t command, const char *data, Telling telling = Telling::AtOnce,
               Purpose purpose = Purpose::Ask);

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
    // The last answer's flags and its command's code.
    std::uint32_t Flags() const { return last_.ErrorFlags; }
    std::int32_t LastCommand() const { return last_.Command; }

    // Field `index` of the last answer; empty when the answer had none.
    std::string Field(int index) const;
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
    ExchangeObserver *observer_;
    std::function<bool()> stopping_;
    Journal *journal_ = nullptr;
    std::string device_;
    std::uint32_t baud_ = 0;
    Telling telling_ = Telling::AtOnce;
    std::vector<std::int32_t> completed_;
};

}  // namespace talonar::core
