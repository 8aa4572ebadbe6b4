// The command line's JSON strings: escaping, and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include "cli/json.h"

namespace talonar::cli {
namespace {

// Pins the exact text that JsonQuote and Json::Dump produce, spacing and key order included.
TEST(JsonQuote, EscapesAndKeepsTheOutputUtf8) {
    // Each byte that fits no valid UTF-8 sequence becomes its own U+FFFD: two for the cut E2 82,
    // three for the surrogate. Strings with a zero byte need an explicit length, or the literal
    // would end there.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"Таймаут", "\"Таймаут\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\""},
        {std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001F\\u007F\""},
        {std::string("\0x", 2), "\"\\u0000x\""},
        {"\xC0\xE4", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},            // Windows-1251 bytes
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},            // cut short
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    };
    for (const auto &[text, quoted] : cases) EXPECT_EQ(JsonQuote(text), quoted);
}

TEST(Json, ObjectsArraysAndReplacedKeys) {
    Json o = Json::Object();
    o.Set("a", 1);
    o.Set("b", Json());
    Json list = Json::Array();
    list.Push(true);
    list.Push("x");
    o.Set("c", std::move(list));
    // Setting a key again replaces its value in place: "a" is still dumped first, now as -5.
    o.Set("a", std::int64_t{-5});
    EXPECT_EQ(o.Dump(), "{\"a\": -5, \"b\": null, \"c\": [true, \"x\"]}");
    EXPECT_EQ(Json::Object().Dump(), "{}");
}

}  // namespace
}  // namespace talonar::cli
