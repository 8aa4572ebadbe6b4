/*
 * Maps Ctrl+Tab to a forward tab step and Ctrl+Shift+Tab to a backward one.
 */
#include "keyboard.h"

#include "form.h"

namespace talonar::win32 {

namespace {

bool Pressed(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

bool HandleKey(Form &form, const MSG &message) {
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || !Pressed(VK_CONTROL)) return false;
    // Keys aimed at a window outside the form are left alone.
    if (message.hwnd != form.Handle() && !IsChild(form.Handle(), message.hwnd)) return false;
    form.StepTab(Pressed(VK_SHIFT) ? -1 : 1);
    return true;
}

}  // namespace talonar::win32
