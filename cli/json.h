// A small JSON value for the command line's one output object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talonar::cli {

class Json {
public:
    Json() = default;  // null
    Json(bool value) : kind_(Kind::Bool), bool_(value) {}
    Json(int value) : Json(static_cast<std::int64_t>(value)) {}
    Json(std::uint32_t value) : Json(static_cast<std::int64_t>(value)) {}
    Json(std::int64_t value) : kind_(Kind::Number), number_(value) {}
    Json(std::string value) : kind_(Kind::String), text_(std::move(value)) {}
    Json(const char *value) : Json(std::string(value)) {}

    static Json Object();
    static Json Array();

    // Sets a member of an object, replacing one of the same key in place.
    Json &Set(const std::string &key, Json value);
    // Appends to an array.
    void Push(Json value);

    std::string Dump() const;
    bool IsNull() const { return kind_ == Kind::Null; }

private:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::int64_t number_ = 0;
    std::string text_;
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

// A JSON string literal of `text`; bytes that are not UTF-8 become U+FFFD.
std::string JsonQuote(std::string_view text);

}  // namespace talonar::cli
