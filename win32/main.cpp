// talonar.exe: recovers a receipt left open on the fiscal registrar; the
// Windows face of the workflow in core/.
#include <windows.h>

#include <commctrl.h>

#include "form.h"
#include "keyboard.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    talonar::win32::Form form(instance);
    if (!form.Create(show)) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (talonar::win32::HandleKey(form, message)) continue;
        // Tab, Shift+Tab, Enter and Space, as in a dialog.
        if (IsDialogMessageW(form.Handle(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
