#include "core/payment_amount.h"

#include "core/amount_text.h"
#include "core/number_convert.h"

namespace talonar::core {
namespace {

constexpr long kKopeckDigits = 2;
// Fewer digits than this always fit in 64 bits.
constexpr long kInt64Digits = 19;

}  // namespace

PaymentAmount ReadPaymentAmount(std::string_view typed) {
    // Operators here write the kopecks after a comma: "73,45" is 73.45,
    // as long as the text has no point of its own.
    std::string text(typed);
    if (text.find('.') == std::string::npos)
        if (const std::size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
    DecimalText parts;
    if (!ScanDecimal(text, parts)) return {0, AmountProblem::NotANumber};
    // All digits, and where the kopecks end among them.
    std::string digits = parts.whole + parts.fraction;
    long pointAt = static_cast<long>(parts.whole.size()) + parts.exponent + kKopeckDigits;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return {0, AmountProblem::NotAboveZero};
    if (parts.negative) return {0, AmountProblem::NotAboveZero};
    digits.erase(0, first);
    pointAt -= static_cast<long>(first);
    // Digits past the kopecks must be zeros.
    const std::size_t last = digits.find_last_not_of('0');
    if (pointAt <= 0 || static_cast<long>(last) >= pointAt) return {0, AmountProblem::FractionOfKopeck};
    if (pointAt >= kInt64Digits) return {0, AmountProblem::TooLong};
    digits.resize(static_cast<std::size_t>(pointAt), '0');
    std::int64_t kopecks = 0;
    for (char c : digits) kopecks = kopecks * 10 + (c - '0');
    if (kopecks > kMaxKopecks) return {0, AmountProblem::TooLong};
    return {kopecks, AmountProblem::None};
}

std::string PaymentData(char letter, std::int64_t kopecks) {
    std::string data = "\t";
    data += letter != '\0' ? letter : 'P';
    data += KopecksText(kopecks);
    return data;
}

}  // namespace talonar::core
