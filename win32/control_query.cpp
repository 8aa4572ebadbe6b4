/*
 * Answers each question with direct Win32 calls and keeps no state between them.
 */
#include "control_query.h"

namespace talonar::win32 {

std::wstring WindowText(HWND window) {
    // One more for the terminating null; the resize then cuts to the count actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

SIZE TextSize(HWND control, const std::wstring &text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing, and DT_NOPREFIX counts an ampersand as a character.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {r.right - r.left, r.bottom - r.top};
}

bool IsPushButton(HWND window) {
    wchar_t cls[16] = {};
    if (window == nullptr || GetClassNameW(window, cls, 16) == 0 || lstrcmpiW(cls, L"Button") != 0) return false;
    // Check boxes share the Button class, so only the masked type tells them apart.
    const LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace talonar::win32
