// Text <-> number conversions with "." as the decimal separator, the same
// in every locale. A text that does not convert throws EConvertError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talonar::core {

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The conversion error of a text that is no floating point number.
EConvertError NotFloatError(std::string_view text);
// The conversion error of a text that is no integer.
EConvertError NotIntegerError(std::string_view text);

// Leading blanks, optional sign, decimal digits; 32-bit range.
std::int32_t StrToInt(std::string_view text);
// A decimal number's parts as typed: sign, the digits before and after the
// separator, and the exponent (clamped far beyond any double's range).
struct DecimalText {
    bool negative = false;
    std::string whole;
    std::string fraction;
    long exponent = 0;
};
// Reads `text` by StrToFloat's rules below;
// false when it does not convert.
bool ScanDecimal(std::string_view text, DecimalText &out);

// Leading blanks, optional sign, digits, optional separator and digits,
// optional exponent (E or e, optional sign, digits), trailing blanks; at
// least one digit or the separator. Out of the double range: no conversion.
double StrToFloat(std::string_view text);

}  // namespace talonar::core
