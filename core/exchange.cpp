#include "core/exchange.h"

#include <random>

#include "core/flag_messages.h"
#include "core/link_bridge.h"

namespace talonar::core {

PortOutcome OutcomeOfOpen(link::PortResult result) {
    switch (result) {
    case link::PortResult::Ok: return PortOutcome::Opened;
    case link::PortResult::Missing: return PortOutcome::Missing;
    case link::PortResult::Permission: return PortOutcome::Permission;
    case link::PortResult::Busy: return PortOutcome::Busy;
    case link::PortResult::NotTerminal: return PortOutcome::NotAPort;
    case link::PortResult::Speed: return PortOutcome::Speed;
    default: return PortOutcome::Other;
    }
}

constexpr int kAnswerFields = static_cast<int>(sizeof(RetData::Fields) / sizeof(RetData::Fields[0]));

Exchange::Exchange(std::function<void(const std::string &)> tell, std::function<void(bool)> busy,
                   std::function<void(RetData *)> callback,
                   std::function<void(const std::function<void()> &)> await)
    : line_(std::make_unique<Line>()),
      tell_(std::move(tell)),
      busy_(std::move(busy)),
      callback_(std::move(callback)),
      await_(std::move(await)) {}

Exchange::~Exchange() = default;

Opened Exchange::Open(const std::string &device, std::uint32_t baud) {
    link::Port &port = line_->port;
    const link::PortResult result = port.Open(device.c_str(), baud);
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

bool Exchange::Failed(std::int32_t command, const char *data, Telling telling) {
    errorCount_ = 0;
    telling_ = telling;
    sent_ = false;
    if (busy_) busy_(true);
    // The busy state ends with the command, also when the wait fails.
    struct BusyEnd {
        const std::function<void(bool)> &busy;
        bool done = false;
        ~BusyEnd() {
            if (done || !busy) return;
            try {
                busy(false);
            } catch (...) {  // already unwinding from the failure that matters
            }
        }
    } busyEnd{busy_};
    link::Port &port = line_->port;
    link::PortResult sent = link::PortResult::NotOpen;
    const auto transaction = [&] { sent = port.Send(command, data); };
    if (await_)
        await_(transaction);
    else
        transaction();
    sent_ = sent == link::PortResult::Ok;
    if (sent_) {
        // The port keeps the record; the callback may keep a copy.
        RetData *record = const_cast<RetData *>(&port.Record());
        if (callback_)
            callback_(record);
        else
            Receive(*record);
    } else {
        // Refused by the link: nothing went out, so nothing succeeded.
        ++errorCount_;
    }
    busyEnd.done = true;
    if (busy_) busy_(false);
    if (errorCount_ == 0) completed_.push_back(last_.Command);
    return errorCount_ > 0;
}

bool Exchange::Receive(const RetData &result) {
    last_ = result;
    const char *message = FlagMessageOf(result.ErrorFlags);
    if (message == nullptr) return false;
    if (telling_ == Telling::AtOnce) Tell(message);
    ++errorCount_;
    return true;
}

void Exchange::Tell(const std::string &message) const {
    if (tell_) tell_(message);
}

std::string Exchange::FailureMessage() const {
    if (errorCount_ == 0) return {};
    if (!sent_) return "Команда не отправлена";
    const char *message = FlagMessageOf(last_.ErrorFlags);
    return message != nullptr ? message : "";
}

Failure Exchange::LastFailure() const {
    // A command the link refused went nowhere and has no answer.
    if (!sent_) return {0, 0, FailureMessage()};
    return {last_.Command, last_.ErrorFlags, FailureMessage()};
}

std::size_t Exchange::BytesWritten() const { return line_->port.BytesWrittenInLastCommand(); }

std::string Exchange::Field(int index) const {
    // Slots past FieldCount may still point into an earlier answer.
    if (index < 0 || index >= last_.FieldCount || index >= kAnswerFields) return {};
    const char *text = last_.Fields[index];
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace talonar::core
