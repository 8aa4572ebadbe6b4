#include "core/steps.h"

#include "link/command_codes.h"

namespace talonar::core {

bool TotalsFailed(Exchange &exchange, Exchange::Telling telling) {
    return exchange.Failed(link::CodeTransactionStatus, link::TransactionStatusAll, telling);
}

bool AnalysisFailed(Exchange &exchange, const std::function<bool()> &onTotals) {
    if (TotalsFailed(exchange)) return true;
    if (!onTotals()) return true;
    if (exchange.Failed(link::CodeItemInfo, link::ItemInfoQuery)) return true;
    return exchange.Failed(link::CodeRegistrarStatus, link::RegistrarStatusFull);
}

bool CancelFailed(Exchange &exchange, bool serviceReceipt) {
    if (serviceReceipt) return exchange.Failed(link::CodeCloseNonFiscalReceipt, "");
    return exchange.Failed(link::CodeCancelReceipt, "");
}

bool CloseFailed(Exchange &exchange) { return exchange.Failed(link::CodeCloseFiscalReceipt, ""); }

}  // namespace talonar::core
