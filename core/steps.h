// The commands of each step of the recovery, in the order they go out,
// shared by every face, and what each step comes to as plain values. A
// failed command's flag message has been told through the exchange.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/exchange.h"

namespace talonar::core {

// The receipt's amounts as the transaction status (76 "T") answered them.
struct Amounts {
    std::string accumulatedText;  // the fields as sent
    std::string paidText;
    std::optional<std::int64_t> accumulated;  // in kopecks; none when a field is no whole number
    std::optional<std::int64_t> paid;
};

struct Analysis {
    std::optional<Failure> failure;  // the command that ended it early
    Amounts amounts;
    std::uint32_t receiptFlags = 0;  // the registrar status's flags: which receipt is open
};

// The analysis: transaction status (76 "T"), item information (107 "F"),
// registrar status (74 "X"). `onAmounts` runs once the first has answered;
// false from it stops before the rest (no failure then).
Analysis Analyse(Exchange &exchange, const std::function<bool(const Amounts &)> &onAmounts);

// Transaction status (76 "T"): the amounts, or the failure.
std::optional<Failure> ReadAmounts(Exchange &exchange, Amounts &amounts,
                                   Exchange::Telling telling = Exchange::Telling::AtOnce);

// Closes a service receipt (39), or cancels the open receipt (57).
std::optional<Failure> Cancel(Exchange &exchange, bool serviceReceipt);

// Closes the fiscal receipt (56).
std::optional<Failure> CloseReceipt(Exchange &exchange);

}  // namespace talonar::core
