// What a control says of itself, as the window's parts ask it: its text,
// the size of a text in its font, whether it is a push button.
#pragma once

#include <windows.h>

#include <string>

namespace talonar::win32 {

std::wstring WindowText(HWND window);
SIZE TextSize(HWND control, const std::wstring &text);
bool IsPushButton(HWND window);

}  // namespace talonar::win32
