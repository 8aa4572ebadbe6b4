/*
 * Sends commands through one port and reports each result both to the observer and as a Reply.
 * Send resets the error count, runs the port's transaction and passes the record, by way of the
 * observer if there is one, to Receive, which keeps it in last_ and counts an error. Send then
 * builds the reply from last_ and the count, so the observer must call Receive before its Record
 * returns. As this state lives in members, commands on one Exchange must not overlap.
 */
#include "core/exchange.h"

#include <random>

#include "core/flag_messages.h"
#include "core/link_bridge.h"
#include "core/texts.h"

namespace talonar::core {

PortOutcome OutcomeOfOpen(link::PortResult result) {
    switch (result) {
    case link::PortResult::Ok: return PortOutcome::Opened;
    case link::PortResult::Missing: return PortOutcome::Missing;
    case link::PortResult::Permission: return PortOutcome::Permission;
    case link::PortResult::Busy: return PortOutcome::Busy;
    case link::PortResult::NotTerminal: return PortOutcome::NotAPort;
    case link::PortResult::Speed: return PortOutcome::Speed;
    // Results without a case of their own, NotOpen among them, end up here.
    default: return PortOutcome::Other;
    }
}

constexpr int kAnswerFields = static_cast<int>(sizeof(RetData::Fields) / sizeof(RetData::Fields[0]));

Exchange::Exchange(ExchangeObserver *observer) : line_(std::make_unique<Line>()), observer_(observer) {}

// Defaulted here because the header only declares Line, and unique_ptr needs the complete type to
// delete it.
Exchange::~Exchange() = default;

Opened Exchange::Open(const std::string &device, std::uint32_t baud) {
    link::Port &port = line_->port;
    const link::PortResult result = port.Open(device.c_str(), baud);
    // Kept even when the open failed, so Device() and Speed() then name the attempt.
    device_ = device;
    baud_ = baud;
    return {OutcomeOfOpen(result), port.SystemCode(), port.Handle()};
}

void Exchange::Close() { line_->port.Close(); }

void Exchange::SetTrace(TraceFile *trace) { line_->port.SetTrace(trace != nullptr ? &trace->Internals().trace : nullptr); }

void Exchange::VarySequence() {
    std::random_device entropy;
    line_->port.ContinueSequenceFrom(entropy());
}

Reply Exchange::Send(std::int32_t command, const char *data, Telling telling, Purpose purpose) {
    errorCount_ = 0;
    // Stored because Receive, which may be called by the observer, has no parameter for it.
    telling_ = telling;
    if (observer_) observer_->Started(command, purpose == Purpose::ReadBack);
    // The command ends for the observer also when its wait fails.
    struct Ending {
        ExchangeObserver *observer;
        bool done = false;
        // Calls Ended when an exception leaves Send early. What Ended itself throws is swallowed,
        // since an exception leaving a destructor would terminate the program.
        ~Ending() {
            if (done || observer == nullptr) return;
            try {
                observer->Ended();
            } catch (...) {  // already unwinding from the failure that matters
            }
        }
    } ending{observer_};
    link::Port &port = line_->port;
    // If Await returned without running the transaction, this value would make the command count
    // as not sent.
    link::PortResult result = link::PortResult::NotOpen;
    const auto transaction = [&] { result = port.Send(command, data); };
    if (observer_)
        observer_->Await(transaction);
    else
        transaction();
    Reply reply;
    if (result == link::PortResult::Ok) {
        // The port keeps the record; the observer may keep a copy.
        RetData &record = const_cast<RetData &>(port.Record());
        if (observer_)
            observer_->Record(record);
        else
            Receive(record);
        // The count, raised by Receive, decides here. Flag bits without a message do not raise it,
        // so such an answer is a success.
        if (errorCount_ > 0) {
            const char *message = FlagMessageOf(last_.ErrorFlags);
            reply.failure = Failure{last_.Command, last_.ErrorFlags, message != nullptr ? message : "", true};
        }
    } else {
        // Refused by the link: nothing went out, so nothing succeeded.
        ++errorCount_;
        // last_ is not touched, so Flags() and LastCommand() still describe the previous answer.
        reply.failure = Failure{0, 0, texts::kCommandNotSent, false};
    }
    // Set before Ended is called, so that a throw from it does not make the destructor call it
    // again.
    ending.done = true;
    if (observer_) observer_->Ended();
    if (reply.Ok()) completed_.push_back(last_.Command);
    return reply;
}

bool Exchange::Receive(const RetData &result) {
    // Copies the field pointers, not the texts they point to.
    last_ = result;
    const char *message = FlagMessageOf(result.ErrorFlags);
    if (message == nullptr) return false;
    // With Later the error is still counted and its message still goes into the reply; only the
    // telling is left to the caller.
    if (telling_ == Telling::AtOnce) Tell(message);
    ++errorCount_;
    return true;
}

void Exchange::Tell(const std::string &message) const {
    if (observer_) observer_->Tell(message);
}

std::size_t Exchange::BytesWritten() const { return line_->port.BytesWrittenInLastCommand(); }

std::string Exchange::Field(int index) const {
    // Slots past FieldCount may still point into an earlier answer.
    if (index < 0 || index >= last_.FieldCount || index >= kAnswerFields) return {};
    // With a FieldCount of 3, index 2 is read and index 3 has already returned empty. The text is
    // copied, so the result outlives the next command.
    const char *text = last_.Fields[index];
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace talonar::core
