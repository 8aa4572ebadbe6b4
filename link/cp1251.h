// Compile-time conversion of UTF-8 source text to Windows-1251, so tables
// of Russian texts stay readable in the source, and the way back for output.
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

// Unicode code points of 0x80..0xBF; 0x98 has none and reads as U+FFFD.
inline constexpr char16_t Cp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

// Writes the UTF-8 form of one Windows-1251 byte into `out` (room for 3)
// and returns its length.
inline std::size_t Utf8OfCp1251(unsigned char c, char *out) {
    char32_t u;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c >= 0xC0)
        u = 0x0410 + (c - 0xC0);
    else
        u = Cp1251High[c - 0x80];
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

}  // namespace talonar::link
