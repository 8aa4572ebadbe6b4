// UTF-8, the workflow's texts, to and from the UTF-16 of Windows' W calls.
#pragma once

#include <string>
#include <string_view>

namespace talonar::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace talonar::win32
