// Compile-time conversion of UTF-8 source text to Windows-1251, so tables
// of Russian texts stay readable in the source.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace talonar::link {

// Code of one Unicode code point in Windows-1251; the conversion fails to
// compile for any character the code page lacks.
consteval unsigned char Cp1251Of(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    if (c >= 0x0410 && c <= 0x044F) return static_cast<unsigned char>(c - 0x0410 + 0xC0);
    if (c == 0x0401) return 0xA8;  // Ё
    if (c == 0x0451) return 0xB8;  // ё
    if (c == 0x2116) return 0xB9;  // №
    throw "character not in Windows-1251";
}

template <std::size_t N>
struct Cp1251Text {
    std::array<char, N> bytes{};
    constexpr const char *c_str() const { return bytes.data(); }
};

// Converts a UTF-8 text of Cyrillic and ASCII; N bounds the result with its
// terminating zero.
template <std::size_t N>
consteval Cp1251Text<N> ToCp1251(std::string_view utf8) {
    Cp1251Text<N> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        if (b0 < 0x80) {
            c = b0;
            i += 1;
        } else if ((b0 & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            c = (char32_t(b0 & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            i += 2;
        } else if ((b0 & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            c = (char32_t(b0 & 0x0F) << 12) |
                (char32_t(static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
            i += 3;
        } else {
            throw "unsupported UTF-8 sequence";
        }
        if (o + 1 >= N) throw "text too long";
        out.bytes[o++] = static_cast<char>(Cp1251Of(c));
    }
    out.bytes[o] = '\0';
    return out;
}

}  // namespace talonar::link
