/*
 * Converts typed text to numbers without consulting the locale, and throws EConvertError with the
 * offending text quoted when it cannot. Integers are accumulated digit by digit in 64 bits and
 * held to the 32-bit range. Floating point goes in two stages: ScanDecimal splits the text into
 * sign, digits and exponent, then StrToFloat rebuilds these as one normal form and lets from_chars
 * do the rounding.
 */
#include "core/number_convert.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace talonar::core {

namespace {

// Amounts go with "." before the kopecks, whatever the locale.
constexpr char kSeparator = '.';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void NotFloat(std::string_view text) { throw NotFloatError(text); }

[[noreturn]] void NotInteger(std::string_view text) { throw NotIntegerError(text); }

}  // namespace

EConvertError NotFloatError(std::string_view text) {
    return EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

EConvertError NotIntegerError(std::string_view text) {
    return EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t StrToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty, blank or sign-only text stops here; trailing blanks fail the digit test below, though
    // StrToFloat accepts them.
    if (i == text.size()) NotInteger(text);
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) NotInteger(text);
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // One above the maximum passes for now, because "-2147483648" is valid; without a minus
        // the test after the loop rejects 2147483648.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) NotInteger(text);
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) NotInteger(text);
    return static_cast<std::int32_t>(value);
}

bool ScanDecimal(std::string_view text, DecimalText &out) {
    out = DecimalText{};
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
    while (i < n && IsDigit(text[i])) out.whole += text[i++];
    bool point = false;
    if (i < n && text[i] == kSeparator) {
        point = true;
        ++i;
        while (i < n && IsDigit(text[i])) out.fraction += text[i++];
    }
    // A lone "." passes and later reads as 0, while an empty text, a bare sign or "e5" fails.
    if (out.whole.empty() && out.fraction.empty() && !point) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExp = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExp = text[i++] == '-';
        // "1e" and "1e+" are no numbers: an exponent needs its digits.
        if (i == n || !IsDigit(text[i])) return false;
        while (i < n && IsDigit(text[i])) {
            // past this the value is 0 or out of range anyway
            if (out.exponent < 100000) out.exponent = out.exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExp) out.exponent = -out.exponent;
    }
    while (i < n && IsBlank(text[i])) ++i;
    // Anything left over, such as a comma or a second point, fails the whole text; `out` then
    // still holds the parts read so far.
    return i == n;
}

double StrToFloat(std::string_view text) {
    DecimalText parts;
    if (!ScanDecimal(text, parts)) NotFloat(text);
    const std::string &whole = parts.whole;
    const std::string &fraction = parts.fraction;
    const long exponent = parts.exponent;
    std::string normal = parts.negative ? "-" : "";  // rebuilt in the one form from_chars reads
    normal += whole.empty() ? "0" : whole;
    normal += '.';
    normal += fraction.empty() ? "0" : fraction;
    normal += 'e';
    normal += std::to_string(exponent);
    double value = 0;
    auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the largest double: no conversion. Below the smallest: zero.
        const std::string digits = whole + fraction;
        const std::size_t first = digits.find_first_not_of('0');
        // from_chars reports too large and too small alike, so the place of the first nonzero
        // digit tells them apart: "1e400" gives 1 - 0 + 400 = 401 and throws, "0.001e-400" gives 1
        // - 3 - 400 = -402 and becomes zero.
        const long magnitude = static_cast<long>(whole.size()) - static_cast<long>(first) + exponent;
        if (first != std::string::npos && magnitude > 0) NotFloat(text);
        return normal[0] == '-' ? -0.0 : 0.0;
    }
    if (ec != std::errc() || end != normal.data() + normal.size()) NotFloat(text);
    return value;
}

}  // namespace talonar::core
