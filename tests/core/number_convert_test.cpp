// Text to number with the process-wide decimal separator.
#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/number_convert.h"

using namespace talonar::core;

namespace {

// Table-driven checks of StrToFloat and StrToInt: accepted texts are compared by value, and
// refused ones must throw EConvertError with a message that quotes the text unchanged, blanks
// included. The tables rely on a dot as the decimal separator. The last test switches the C
// library's numeric locale, which the whole process shares, and sets it to "C" afterwards.
struct FloatCase {
    const char *text;
    double value;
};

TEST(StrToFloat, ReadsTheWholeGrammar) {
    // A lone dot reads as 0 though it has no digit, and 1e-400, too small for a double, becomes 0.
    // In -.25E1 the exponent moves -0.25 to -2.5.
    const FloatCase cases[] = {
        {"0.00", 0},        {"12.5", 12.5},      {"  12.50  ", 12.5}, {"+3", 3},
        {"-1.50", -1.5},    {".5", 0.5},         {"5.", 5},           {".", 0},
        {"1e3", 1000},      {"1E+2", 100},       {"25e-1", 2.5},      {"1e0", 1},
        {"-.25E1", -2.5},   {"\t7", 7},          {"1e-400", 0},       {"123.45", 123.45},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(StrToFloat(std::string_view(c.text)), c.value);
    }
}

TEST(StrToFloat, RefusesWhatIsNotANumberAndNamesTheText) {
    // Overflow is refused where underflow is not: 1e400 and -1e309 lie beyond the largest double,
    // about 1.8e308.
    const char *bad[] = {"", "   ", "12,50", "abc", "1.2.3", "--1", "e5", "1 2", "0x10",
                         "1e400", "-1e309", "12.5x", "+", "nan", "inf",
                         // an exponent needs its digits
                         "1e", "1e+", "1E-", " 5e "};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        try {
            StrToFloat(std::string_view(text));
            ADD_FAILURE() << "converted";
        } catch (const EConvertError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST(StrToInt, ReadsSignedDecimalsWithinThirtyTwoBits) {
    EXPECT_EQ(StrToInt(std::string_view("12345")), 12345);
    EXPECT_EQ(StrToInt(std::string_view(" -7")), -7);
    EXPECT_EQ(StrToInt(std::string_view("+0")), 0);
    EXPECT_EQ(StrToInt(std::string_view("2147483647")), 2147483647);
    EXPECT_EQ(StrToInt(std::string_view("-2147483648")), std::numeric_limits<std::int32_t>::min());
    // 2147483648 is one past the 32-bit maximum. A trailing blank is refused here, although
    // StrToFloat accepts one.
    for (const char *text : {"", "-", "12a", "1.5", "2147483648", "99999999999999999999", "1 "}) {
        SCOPED_TRACE(text);
        try {
            StrToInt(std::string_view(text));
            ADD_FAILURE() << "converted";
        } catch (const EConvertError &e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// The C library's locale plays no part.
TEST(StrToFloat, IgnoresTheCLocale) {
    if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") == nullptr) GTEST_SKIP() << "no ru_RU.UTF-8 locale";
    EXPECT_DOUBLE_EQ(StrToFloat(std::string_view("2.5")), 2.5);
    EXPECT_THROW(StrToFloat(std::string_view("2,5")), EConvertError);
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this reset.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
