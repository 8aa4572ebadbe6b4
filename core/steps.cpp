#include "core/steps.h"

#include "core/amount_text.h"
#include "link/command_codes.h"

namespace talonar::core {
namespace {

// Fields of the transaction status's answer.
constexpr int kAccumulatedField = 2;
constexpr int kPaidField = 3;

std::optional<Failure> Sent(Exchange &exchange, std::int32_t command, const char *data,
                            Exchange::Telling telling = Exchange::Telling::AtOnce) {
    if (!exchange.Failed(command, data, telling)) return std::nullopt;
    return exchange.LastFailure();
}

}  // namespace

std::optional<Failure> ReadAmounts(Exchange &exchange, Amounts &amounts, Exchange::Telling telling) {
    if (auto failure = Sent(exchange, link::CodeTransactionStatus, link::TransactionStatusAll, telling))
        return failure;
    amounts.accumulatedText = exchange.Field(kAccumulatedField);
    amounts.paidText = exchange.Field(kPaidField);
    amounts.accumulated = KopeckField(amounts.accumulatedText);
    amounts.paid = KopeckField(amounts.paidText);
    return std::nullopt;
}

Analysis Analyse(Exchange &exchange, const std::function<bool(const Amounts &)> &onAmounts) {
    Analysis analysis;
    if ((analysis.failure = ReadAmounts(exchange, analysis.amounts))) return analysis;
    if (!onAmounts(analysis.amounts)) return analysis;
    if ((analysis.failure = Sent(exchange, link::CodeItemInfo, link::ItemInfoQuery))) return analysis;
    if ((analysis.failure = Sent(exchange, link::CodeRegistrarStatus, link::RegistrarStatusFull))) return analysis;
    analysis.receiptFlags = exchange.LastResult.ErrorFlags;
    return analysis;
}

std::optional<Failure> Cancel(Exchange &exchange, bool serviceReceipt) {
    if (serviceReceipt) return Sent(exchange, link::CodeCloseNonFiscalReceipt, "");
    return Sent(exchange, link::CodeCancelReceipt, "");
}

std::optional<Failure> CloseReceipt(Exchange &exchange) { return Sent(exchange, link::CodeCloseFiscalReceipt, ""); }

}  // namespace talonar::core
