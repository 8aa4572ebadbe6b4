/*
 * Holds the payment types in one table, searched by list position or by name. Its order is the
 * window's list order, so moving an entry changes which letter an index yields.
 */
#include "core/payment.h"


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

// Compares with the table's first entry, so cash must stay first.
bool IsCash(char letter) { return letter == 0 || letter == kTypes[0].letter; }

const PaymentType *PaymentTypeNamed(std::string_view name) {
    for (const PaymentType &type : kTypes)
        if (name == type.name) return &type;
    return nullptr;
}

}  // namespace talonar::core
