// The window's one key of its own: Ctrl+Tab and Ctrl+Shift+Tab change tab
// as a click does. Tab, Shift+Tab, Enter and Space are the dialog
// manager's, which would take Ctrl+Tab for a plain Tab: this comes first.
#pragma once

#include <windows.h>

namespace talonar::win32 {

class Form;

// True when `message` was Ctrl+Tab or Ctrl+Shift+Tab for the form and has
// been handled: it is then not to be dispatched.
bool HandleKey(Form &form, const MSG &message);

}  // namespace talonar::win32
