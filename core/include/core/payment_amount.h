// The amount to pay, from the operator's text to the payment command's data
// text, in whole kopecks: no binary fraction on the way to the wire.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/amount_text.h"

namespace talonar::core {

// Why an amount is not paid.
enum class AmountProblem {
    None,
    NotANumber,        // not a number the window converts
    NotAboveZero,      // zero or negative
    FractionOfKopeck,  // 99.999, 1.005, 0.004
    TooLong,           // more digits than the command carries
    // Against the receipt, once its totals are read:
    AboveUnpaidNonCash,   // more than the unpaid amount, not in cash: no change can be given
    BelowUnpaidForClose,  // less than the unpaid amount, and the receipt is to be closed
};

struct PaymentAmount {
    std::int64_t kopecks = 0;  // above zero when problem is None
    AmountProblem problem = AmountProblem::None;
};

// The operator's amount (currency units, "." or "," before the kopecks;
// blanks around, a sign and an exponent as the window's number conversion
// takes them, so "12.5", "12,50" and "1e2" are read) as whole kopecks.
PaymentAmount ReadPaymentAmount(std::string_view text);

// The payment command's data text: tab, the payment letter (0: cash) and
// the amount with exactly two decimals, "." before them.
std::string PaymentData(char letter, std::int64_t kopecks);

}  // namespace talonar::core
