#include "core/exchange.h"

#include <random>

#include "core/flag_messages.h"

namespace talonar::core {

constexpr int kAnswerFields = static_cast<int>(sizeof(RetData::Fields) / sizeof(RetData::Fields[0]));

Exchange::Exchange(std::function<void(const std::string &)> tell, std::function<void(bool)> busy,
                   std::function<void(RetData *)> callback,
                   std::function<void(const std::function<void()> &)> await)
    : tell_(std::move(tell)), busy_(std::move(busy)), callback_(std::move(callback)), await_(std::move(await)) {}

void Exchange::VarySequence() {
    std::random_device entropy;
    port_.ContinueSequenceFrom(entropy());
}

bool Exchange::Failed(std::int32_t command, const char *data, Telling telling) {
    ErrorCount = 0;
    telling_ = telling;
    if (busy_) busy_(true);
    const RetData *result = nullptr;
    const auto transaction = [&] { result = port_.Send(command, data); };
    if (await_)
        await_(transaction);
    else
        transaction();
    sent_ = result != nullptr;
    if (sent_) {
        // The port keeps the record; the callback may keep a copy.
        RetData *record = const_cast<RetData *>(result);
        if (callback_)
            callback_(record);
        else
            Receive(*record);
    }
    if (busy_) busy_(false);
    // Refused by the link: nothing went out, so nothing succeeded.
    if (!sent_) ++ErrorCount;
    if (ErrorCount == 0) completed_.push_back(LastResult.Command);
    return ErrorCount > 0;
}

void Exchange::Receive(const RetData &result) {
    LastResult = result;
    if (const char *message = FlagMessageOf(result.ErrorFlags)) {
        if (telling_ == Telling::AtOnce) Tell(message);
        ++ErrorCount;
    }
}

void Exchange::Tell(const std::string &message) const {
    if (tell_) tell_(message);
}

std::string Exchange::FailureMessage() const {
    if (ErrorCount == 0) return {};
    if (!sent_) return "Команда не отправлена";
    const char *message = FlagMessageOf(LastResult.ErrorFlags);
    return message != nullptr ? message : "";
}

Failure Exchange::LastFailure() const {
    // A command the link refused went nowhere and has no answer.
    if (!sent_) return {0, 0, FailureMessage()};
    return {LastResult.Command, LastResult.ErrorFlags, FailureMessage()};
}

std::string Exchange::Field(int index) const {
    // Slots past FieldCount may still point into an earlier answer.
    if (index < 0 || index >= LastResult.FieldCount || index >= kAnswerFields) return {};
    const char *text = LastResult.Fields[index];
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace talonar::core
