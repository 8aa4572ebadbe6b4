// Text <-> number conversions with a process-wide decimal separator, the
// same in every locale. A text that does not convert throws EConvertError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QString>

namespace talonar::ui {

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void SetDecimalSeparator(char separator);
char DecimalSeparator();

// Leading blanks, optional sign, decimal digits; 32-bit range.
std::int32_t StrToInt(std::string_view text);
// Leading blanks, optional sign, digits, optional separator and digits,
// optional exponent (E or e, optional sign, digits), trailing blanks; at
// least one digit or the separator. Out of the double range: no conversion.
double StrToFloat(std::string_view text);

std::string IntToStr(std::int64_t value);
// Shortest text (up to 15 significant digits) that reads back the same.
std::string FloatToStr(double value);

inline std::int32_t StrToInt(const QString &text) { return StrToInt(text.toStdString()); }
inline double StrToFloat(const QString &text) { return StrToFloat(text.toStdString()); }

}  // namespace talonar::ui
