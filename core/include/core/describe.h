// What the operator is told of an outcome, written once for every face: the
// windows show the box and put the status line on the page, talonar-cli
// prints the same status as its advice, or as its message on success.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/payment_step.h"
#include "core/steps.h"
#include "core/window_gate.h"

namespace talonar::core {

struct Told {
    // The box of its own; none when the flag's message, told already, is all.
    std::optional<BoxKind> box;
    std::string boxText;
    // The page's status line; talonar-cli's advice on a failure, its message on success.
    std::string status;
    // talonar-cli's line for a success, where it must differ from the
    // window's: a close alone paid nothing.
    std::string said;
    // The outcome is not known: the registrar may have carried it out.
    bool inDoubt = false;
};

// A change of the receipt (39, 57, 56); `afterPayment`: the close that
// follows a payment that went through, with the cash change it gave.
Told Describe(ReceiptChange change, const ChangeResult &result, bool afterPayment = false,
              std::optional<std::int64_t> changeDue = std::nullopt);

// A payment that did not go through, or whose outcome is unknown. The
// amount refused is the caller's to name (AmountRefused): its status is empty.
Told Describe(const PaymentResult &payment);

}  // namespace talonar::core
