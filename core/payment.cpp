/*
 * Holds the fixed table of payment types and looks entries up by displayed text, letter or name.
 * Lookups return pointers into that static table, so they stay valid and are not to be freed; null
 * means no match. Displayed text is compared after trimming and lower-casing, the other two keys
 * exactly.
 */
#include "core/payment.h"

#include <string>

namespace talonar::core {
namespace {

// The first entry must stay cash: IsCash and PaymentTypeOfLetter take letter 0 to mean kTypes[0].
constexpr PaymentType kTypes[] = {
    {"cash", "Наличные", 'P', "наличными"},
    {"cheque", "Чек", 'C', "чеком"},
    {"credit", "Кредит", 'N', "в кредит"},
    {"card", "Платежная карточка", 'D', "платёжной карточкой"},
};

// `text` (UTF-8) in lower case, for Latin and Russian letters.
std::string Lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Zero stands in after the last byte, so a lead byte cut off at the end matches no pair
        // and is copied as it is.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А..П
            out += static_cast<char>(0xD0);
            out += static_cast<char>(next + 0x20);
            ++i;
        } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р..Я
            // Lower-case р to я sit under the next lead byte: Р is D0 A0 and becomes D1 80.
            out += static_cast<char>(0xD1);
            out += static_cast<char>(next - 0x20);
            ++i;
        } else if (c == 0xD0 && next == 0x81) {  // Ё
            out += "\xD1\x91";
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The result is a view into the caller's text, so it must not outlive it.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

const PaymentType *PaymentTypeOfItemText(std::string_view text) {
    // Table texts go through Lower too, so " НАЛИЧНЫЕ " finds "Наличные".
    const std::string typed = Lower(Trimmed(text));
    for (const PaymentType &type : kTypes)
        if (typed == Lower(type.item)) return &type;
    return nullptr;
}

std::span<const PaymentType> PaymentTypes() { return kTypes; }

bool IsCash(char letter) { return letter == 0 || letter == kTypes[0].letter; }

const PaymentType *PaymentTypeOfLetter(char letter) {
    for (const PaymentType &type : kTypes)
        if (type.letter == (letter != 0 ? letter : kTypes[0].letter)) return &type;
    return nullptr;
}

const PaymentType *PaymentTypeNamed(std::string_view name) {
    for (const PaymentType &type : kTypes)
        if (name == type.name) return &type;
    return nullptr;
}

}  // namespace talonar::core
