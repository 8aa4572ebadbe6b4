#include "core/payment.h"

#include <charconv>
#include <cmath>

#include "link/link.h"

namespace talonar::core {
namespace {

constexpr PaymentType kTypes[] = {
    {"cash", "Наличные", 'P'},
    {"cheque", "Чек", 'C'},
    {"credit", "Кредит", 'N'},
    {"card", "Платежная карточка", 'D'},
};

}  // namespace

std::span<const PaymentType> PaymentTypes() { return kTypes; }

char PaymentLetterOfItem(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(kTypes)) return 0;
    return kTypes[index].letter;
}

const PaymentType *PaymentTypeNamed(std::string_view name) {
    for (const PaymentType &type : kTypes)
        if (name == type.name) return &type;
    return nullptr;
}

std::string PaymentAmountText(double amount) {
    char digits[400];  // room for any finite double
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, amount, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(digits, end) : std::string();
}

bool PaymentAmountFits(double amount) {
    if (!std::isfinite(amount)) return false;
    // Tab and letter go before the amount.
    const std::string text = PaymentAmountText(amount);
    return !text.empty() && text.size() + 2 <= MaxDataText;
}

}  // namespace talonar::core
