// The window's keys, as a form of the component library has them: Tab and
// Shift+Tab go round the controls in the layout's tab order, Ctrl+Tab and
// Ctrl+Shift+Tab change tab as a click does, Enter presses the focused
// button (Space does so by itself).
#pragma once

#include <windows.h>

namespace talonar::win32 {

class Form;

// True when `message` was a key of the form's and has been handled: it is
// then not to be dispatched.
bool HandleKey(Form &form, const MSG &message);

}  // namespace talonar::win32
