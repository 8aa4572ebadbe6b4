#include "win32/keyboard.h"

#include <algorithm>

#include "win32/form.h"

namespace talonar::win32 {

namespace {

bool Pressed(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool IsPushButton(HWND window) {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (lstrcmpiW(cls, L"Button") != 0) return false;
    const LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void MoveFocus(Form &form, int direction) {
    const std::vector<HWND> order = form.FocusOrder();
    if (order.empty()) return;
    // A combo box's own edit counts as the combo box.
    HWND focus = GetFocus();
    auto at = std::find(order.begin(), order.end(), focus);
    if (at == order.end() && focus != nullptr) at = std::find(order.begin(), order.end(), GetParent(focus));
    const int count = static_cast<int>(order.size());
    const int from = at == order.end() ? (direction > 0 ? -1 : 0) : static_cast<int>(at - order.begin());
    HWND next = order[static_cast<std::size_t>((from + direction + count) % count)];
    SetFocus(next);
    // As in a dialog: an edit taken by Tab has its text selected.
    wchar_t cls[16] = {};
    GetClassNameW(next, cls, 16);
    if (lstrcmpiW(cls, L"Edit") == 0) SendMessageW(next, EM_SETSEL, 0, -1);
}

}  // namespace

bool HandleKey(Form &form, const MSG &message) {
    if (message.message != WM_KEYDOWN) return false;
    if (message.hwnd != form.Handle() && !IsChild(form.Handle(), message.hwnd)) return false;
    switch (message.wParam) {
    case VK_TAB:
        if (Pressed(VK_CONTROL))
            form.StepTab(Pressed(VK_SHIFT) ? -1 : 1);
        else
            MoveFocus(form, Pressed(VK_SHIFT) ? -1 : 1);
        return true;
    case VK_RETURN:
        if (!IsPushButton(message.hwnd)) return false;
        SendMessageW(message.hwnd, BM_CLICK, 0, 0);
        return true;
    default:
        return false;
    }
}

}  // namespace talonar::win32
