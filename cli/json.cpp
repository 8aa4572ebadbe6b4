/*
 * Builds a tree of JSON values and writes it as one line of text. Dump walks arrays and objects
 * recursively by their kind and sends strings and keys through JsonQuote. Set and Push do not
 * check or change the kind, so a container has to start from Object() or Array().
 */
#include "json.h"

#include <cstdio>

namespace talonar::cli {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n;
    // Bounds of the second byte alone; the lead byte may narrow them.
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // E0 9F BF would be U+07FF, which fits two bytes, so such overlong forms are refused.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        // F4 90 80 80 would be U+110000, past the last code point.
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    if (b(1) < low || b(1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text[0]);
        std::size_t used = 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
                out += escaped;
            } else if (const std::size_t n = Utf8Length(text); n > 0) {
                out.append(text.substr(0, n));
                used = n;
            } else {
                // One byte is used up per mark, so a text that ends in the cut sequence E2 82 gets
                // two of them.
                out += "\xEF\xBF\xBD";  // U+FFFD
            }
        }
        text.remove_prefix(used);
    }
    out += '"';
    return out;
}

Json Json::Object() {
    Json j;
    j.kind_ = Kind::Object;
    return j;
}

Json Json::Array() {
    Json j;
    j.kind_ = Kind::Array;
    return j;
}

Json &Json::Set(const std::string &key, Json value) {
    // A linear search keeps the members in the order they were first set, which is the order Dump
    // writes.
    for (auto &member : members_) {
        if (member.first == key) {
            member.second = std::move(value);
            return member.second;
        }
    }
    members_.emplace_back(key, std::move(value));
    // The reference holds until another new key makes the vector grow.
    return members_.back().second;
}

void Json::Push(Json value) { items_.push_back(std::move(value)); }

std::string Json::Dump() const {
    switch (kind_) {
    case Kind::Null: return "null";
    case Kind::Bool: return bool_ ? "true" : "false";
    case Kind::Number: return std::to_string(number_);
    case Kind::String: return JsonQuote(text_);
    case Kind::Array: {
        std::string out = "[";
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (i > 0) out += ", ";
            out += items_[i].Dump();
        }
        return out + "]";
    }
    case Kind::Object: {
        std::string out = "{";
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (i > 0) out += ", ";
            out += JsonQuote(members_[i].first) + ": " + members_[i].second.Dump();
        }
        return out + "}";
    }
    }
    return "null";
}

}  // namespace talonar::cli
