// The window's number conversion, and the amount to pay read from the same
// text, against an independent reading of its grammar. Shared by the fuzz
// target and the corpus replay test.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "core/number_convert.h"
#include "core/payment_amount.h"

namespace talonar::fuzz {

inline constexpr std::size_t MaxNumberText = 512;

// The number grammar of the window, independently: blanks, sign, digits,
// "." and digits, exponent with optional sign and at least one digit,
// blanks; at least one digit or the point.
inline bool GrammarAccepts(const std::string &text) {
    static const std::regex grammar(R"(^[ \t]*[+-]?[0-9]*(\.[0-9]*)?([eE][+-]?[0-9]+)?[ \t]*$)");
    static const std::regex needs(R"(^[ \t]*[+-]?([0-9]|\.))");
    return std::regex_search(text, grammar) && std::regex_search(text, needs);
}

// The value the grammar gives, via strtod on a cleaned text; inf when out of
// the double range.
inline double ReferenceValue(const std::string &text) {
    std::string t;
    for (char c : text)
        if (c != ' ' && c != '\t') t += c;
    std::string mantissa = t, exponent;
    const std::size_t e = t.find_first_of("eE");
    if (e != std::string::npos) {
        mantissa = t.substr(0, e);
        exponent = t.substr(e + 1);
    }
    std::string sign;
    if (!mantissa.empty() && (mantissa[0] == '+' || mantissa[0] == '-')) {
        sign = mantissa.substr(0, 1);
        mantissa.erase(0, 1);
    }
    if (mantissa.empty() || mantissa[0] == '.') mantissa = "0" + mantissa;
    std::string clean = sign + mantissa;
    const bool expDigits = exponent.find_first_of("0123456789") != std::string::npos;
    if (expDigits) clean.append(1, 'e').append(exponent);
    return std::strtod(clean.c_str(), nullptr);
}

// The amount to pay: a number exactly when the grammar accepts; whole
// kopecks above zero within the limit agree with the value to the kopeck,
// and every refusal fits the value.
inline std::string CheckPaymentAmount(std::string text, bool accepts) {
    const core::PaymentAmount amount = core::ReadPaymentAmount(text);
    // The amount takes a comma for the point when the text has no point.
    if (text.find('.') == std::string::npos) {
        if (const std::size_t comma = text.find(','); comma != std::string::npos) {
            text[comma] = '.';
            accepts = GrammarAccepts(text);
        }
    }
    if ((amount.problem == core::AmountProblem::NotANumber) == accepts)
        return accepts ? "amount refused as no number" : "amount read from a text outside the grammar";
    if (!accepts) return {};
    const double expected = ReferenceValue(text);  // currency units
    switch (amount.problem) {
    case core::AmountProblem::None: {
        if (amount.kopecks <= 0 || amount.kopecks > core::kMaxKopecks) return "amount outside 1..the limit";
        const double kopecks = static_cast<double>(amount.kopecks);
        if (std::fabs(expected * 100 - kopecks) > 1e-6 * kopecks) return "amount differs from the value";
        const std::string data = core::PaymentData('P', amount.kopecks);
        if (std::fabs(std::strtod(data.c_str() + 2, nullptr) * 100 - kopecks) > 1e-6 * kopecks)
            return "data text differs from the amount";
        return {};
    }
    case core::AmountProblem::NotAboveZero:
        return expected > 0 ? "a positive amount refused as not above zero" : std::string();
    case core::AmountProblem::FractionOfKopeck:
        // A tiny fraction may underflow to zero as a double.
        return expected < 0 ? "a negative amount refused as a fraction of a kopeck" : std::string();
    case core::AmountProblem::TooLong:
        return expected * 100 < 0.999 * static_cast<double>(core::kMaxKopecks) ? "too long but within the limit"
                                                                                 : std::string();
    case core::AmountProblem::NotANumber:
    // Only a receipt's totals give these.
    case core::AmountProblem::AboveUnpaidNonCash:
    case core::AmountProblem::BelowUnpaidForClose: break;
    }
    return {};
}

// Converts exactly when the grammar accepts, to the value strtod gives;
// a value beyond the double range does not convert.
inline std::string RunNumberConvert(const std::uint8_t *data, std::size_t size) {
    if (size > MaxNumberText) return {};  // the matcher recurses per character
    const std::string text(reinterpret_cast<const char *>(data), size);
    const bool accepts = GrammarAccepts(text);
    if (std::string failure = CheckPaymentAmount(text, accepts); !failure.empty()) return failure;
    double value = 0;
    bool converted = false;
    try {
        value = core::StrToFloat(std::string_view(text));
        converted = true;
    } catch (const core::EConvertError &) {
    } catch (...) {
        return "an exception other than the conversion error";
    }
    if (!accepts) return converted ? "converted a text outside the grammar" : std::string();
    const double expected = ReferenceValue(text);
    if (std::isinf(expected)) return converted ? "converted a value beyond the double range" : std::string();
    if (!converted) return "refused a text the grammar accepts";
    if (value != expected || std::signbit(value) != std::signbit(expected)) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "value %.17g, expected %.17g", value, expected);
        return buffer;
    }
    return {};
}

}  // namespace talonar::fuzz
