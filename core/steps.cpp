#include "core/steps.h"

namespace talonar::core {

bool TotalsFailed(Exchange &exchange, Exchange::Telling telling) {
    return exchange.Failed([](ResultCallback cb) { return GetTransactionStatus(nullptr, cb, 0, 1); }, telling);
}

bool AnalysisFailed(Exchange &exchange, const std::function<bool()> &onTotals) {
    if (TotalsFailed(exchange)) return true;
    if (!onTotals()) return true;
    if (exchange.Failed([](ResultCallback cb) { return ItemInfo(nullptr, cb, 0); })) return true;
    return exchange.Failed([](ResultCallback cb) { return GetRegistrarStatus(nullptr, cb, 0, 1); });
}

bool CancelFailed(Exchange &exchange, bool serviceReceipt) {
    if (serviceReceipt) return exchange.Failed([](ResultCallback cb) { return CloseNonFiscalReceipt(nullptr, cb, 0); });
    return exchange.Failed([](ResultCallback cb) { return CancelReceipt(nullptr, cb, 0); });
}

bool CloseFailed(Exchange &exchange) {
    return exchange.Failed([](ResultCallback cb) { return CloseFiscalReceipt(nullptr, cb, 0); });
}

}  // namespace talonar::core
