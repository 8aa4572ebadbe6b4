// How amounts in kopecks are shown: a point before the last two digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talonar::core {

// The most the utility pays or takes from an answer, in kopecks (ten
// trillion in currency units): more is taken for a garbled number.
inline constexpr std::int64_t kMaxKopecks = 1'000'000'000'000'000;

// A kopeck text as the registrar sent it, shown by its length: "" as 0.00,
// "5" as 0.05, "50" as 0.50, longer texts with "." before the last two
// characters. Nothing else is done to the text.
std::string AmountText(std::string_view kopecks);

// A kopeck count as text; negative amounts keep their sign in front
// (-150 is -1.50, -7 is -0.07), so the text reads back as the same amount.
std::string KopecksText(std::int64_t kopecks);

// A kopeck field of an answer: optional sign and digits. Nothing for an
// empty or missing field, any other text, or beyond kMaxKopecks either way.
std::optional<std::int64_t> KopeckField(std::string_view text);

}  // namespace talonar::core
