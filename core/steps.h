// The commands of each step of the recovery, in the order they go out,
// shared by every face. Each returns true when its command failed; the
// exchange holds the result and has told the operator the flag's message.
#pragma once

#include <functional>

#include "core/exchange.h"

namespace talonar::core {

// The analysis: transaction status (76 "T"), item information (107 "F"),
// registrar status (74 "X"). `onTotals` runs once the first has answered
// (its fields are the amounts); false from it stops before the rest.
bool AnalysisFailed(Exchange &exchange, const std::function<bool()> &onTotals);

// Transaction status (76 "T"): the amounts, fields 2 and 3.
bool TotalsFailed(Exchange &exchange, Exchange::Telling telling = Exchange::Telling::AtOnce);

// Closes a service receipt (39), or cancels the open receipt (57).
bool CancelFailed(Exchange &exchange, bool serviceReceipt);

// Closes the fiscal receipt (56).
bool CloseFailed(Exchange &exchange);

// Fields of the transaction status's answer.
inline constexpr int kAccumulatedField = 2;
inline constexpr int kPaidField = 3;

}  // namespace talonar::core
