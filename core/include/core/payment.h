// Payment types: the window's list, the command line's names and the
// letters the payment command carries.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace talonar::core {

struct PaymentType {
    const char *name;   // command-line name
    const char *item;   // the window's list item, UTF-8
    char letter;        // carried by the payment command
    const char *paidBy; // how a payment is paid, as the waiting line says it: "наличными"
};

// In the order of the window's list; the first is the default.
std::span<const PaymentType> PaymentTypes();

// The type whose list item `text` is, as an operator types it over the
// list: blanks around it and letter case do not count. Null for none.
const PaymentType *PaymentTypeOfItemText(std::string_view text);

// Whether the payment `letter` is cash (0 is the command's default, cash).
bool IsCash(char letter);

// The type that pays with `letter` (0 is cash), or null.
const PaymentType *PaymentTypeOfLetter(char letter);

// The type named `name`, or null.
const PaymentType *PaymentTypeNamed(std::string_view name);

}  // namespace talonar::core
