// Windows-1251 to UTF-8, as the trace and the command line print the
// link's texts.
#include <gtest/gtest.h>

#include <string>

#include "link/cp1251.h"
#include "link/link.h"

namespace talonar::link {
namespace {

std::string Utf8(const std::string &cp1251) {
    std::string out;
    char buffer[3];
    for (unsigned char c : cp1251) out.append(buffer, Utf8OfCp1251(c, buffer));
    return out;
}

TEST(Cp1251, ToUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"Az09 ,\t", "Az09 ,\t"},
        {"\xC0\xDF\xE0\xFF", "АЯая"},
        {"\xA8\xB8\xB9", "Ёё№"},
        {"\x80\x88\x96\xA0", "Ђ€–\xC2\xA0"},
        {"\x98", "\xEF\xBF\xBD"},  // no character in the code page
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(Utf8(in), out);
    // The command-name table goes back to the text it was written in.
    EXPECT_EQ(Utf8(CommandName(76)), "Состояние фискальной транзакции");
    EXPECT_EQ(Utf8(ToCp1251<16>("Ёлка №5").c_str()), "Ёлка №5");
}

}  // namespace
}  // namespace talonar::link
