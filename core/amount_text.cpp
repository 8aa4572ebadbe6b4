/*
 * Shows kopecks as amounts with a point and reads an answer's kopeck field strictly. KopecksText
 * takes the sign off before AmountText, which goes by length alone and would turn "-7" into
 * "0.-7".
 */
#include "core/amount_text.h"

#include <charconv>

namespace talonar::core {

std::string AmountText(std::string_view kopecks) {
    switch (kopecks.size()) {
    case 0: return "0.00";
    case 1: return "0.0" + std::string(kopecks);
    case 2: return "0." + std::string(kopecks);
    default: {
        std::string out(kopecks.substr(0, kopecks.size() - 2));
        out += '.';
        out += kopecks.substr(kopecks.size() - 2);
        return out;
    }
    }
}

std::string KopecksText(std::int64_t kopecks) {
    // The magnitude as unsigned, so the most negative count has one too.
    const bool negative = kopecks < 0;
    // For -150 the unsigned subtraction wraps round to 150; negating the lowest signed value
    // directly would overflow.
    const std::uint64_t magnitude =
        negative ? 0u - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const std::string text = AmountText(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    return negative ? '-' + text : text;
}

std::optional<std::int64_t> KopeckField(std::string_view text) {
    // A missing amount is unknown, never 0.
    if (text.empty()) return std::nullopt;
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over.
    const char *begin = text.data() + (text[0] == '+' ? 1 : 0);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    // Text left over, as in "12a", refuses the whole field.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > kMaxKopecks || value < -kMaxKopecks) return std::nullopt;
    return value;
}

}  // namespace talonar::core
