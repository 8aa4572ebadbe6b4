#include "core/exchange.h"

#include "core/flag_messages.h"

namespace talonar::core {
namespace {

// The exchange whose command is out; the link calls back before the
// command returns, and only one command is ever out.
Exchange *gSending = nullptr;

}  // namespace

constexpr int kAnswerFields = static_cast<int>(sizeof(RetData::Fields) / sizeof(RetData::Fields[0]));

Exchange::Exchange(std::function<void(const std::string &)> tell, std::function<void(bool)> busy,
                   ResultCallback callback)
    : tell_(std::move(tell)), busy_(std::move(busy)), callback_(callback != nullptr ? callback : &Exchange::Deliver) {}

bool Exchange::Failed(const std::function<std::int32_t(ResultCallback)> &send, Telling telling) {
    ErrorCount = 0;
    telling_ = telling;
    Exchange *const outer = gSending;
    gSending = this;
    if (busy_) busy_(true);
    sent_ = send(callback_) != -1;
    if (busy_) busy_(false);
    gSending = outer;
    // Refused by the link: nothing went out, so nothing succeeded.
    if (!sent_) ++ErrorCount;
    if (ErrorCount == 0) completed_.push_back(LastResult.Command);
    return ErrorCount > 0;
}

void TALONAR_CALL Exchange::Deliver(RetData *result) {
    if (gSending != nullptr && result != nullptr) gSending->Receive(*result);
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

std::string Exchange::Field(int index) const {
    // Slots past FieldCount may still point into an earlier answer.
    if (index < 0 || index >= LastResult.FieldCount || index >= kAnswerFields) return {};
    const char *text = LastResult.Fields[index];
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace talonar::core
