// The window as the workflow's View and as the gate's WindowSystem: what
// it shows and the toolkit calls of a wait, a box and a close.
#include "form.h"

#include "control_query.h"
#include "core/form_controls.h"
#include "wide.h"

namespace talonar::win32 {
namespace {

// The operator's keys and clicks in the window; the system keys (Alt+F4)
// and the frame's mouse (move, the close button) are not among them.
bool IsOperatorInput(UINT message) {
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR) return false;
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// Takes the default button's frame off a push button (EnumChildWindows).
BOOL CALLBACK PlainButton(HWND child, LPARAM) {
    if (IsPushButton(child)) SendMessageW(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    return TRUE;
}

}  // namespace

// --- core::View --------------------------------------------------------------

int Form::Selected(core::Choice choice) const {
    return static_cast<int>(SendMessageW(ChoiceBox(choice), CB_GETCURSEL, 0, 0));
}

std::string Form::ChoiceText(core::Choice choice) const { return Utf8(WindowText(ChoiceBox(choice))); }

void Form::Select(core::Choice choice, int item) { SendMessageW(ChoiceBox(choice), CB_SETCURSEL, item, 0); }

void Form::EnableChoice(core::Choice choice, bool enabled) { EnableWindow(ChoiceBox(choice), enabled); }

std::string Form::TextOf(core::Text which) const { return Utf8(WindowText(TextControl(which))); }

void Form::SetText(core::Text which, const std::string &text) {
    HWND control = TextControl(which);
    SetWindowTextW(control, Wide(text).c_str());
    if (which == core::Text::CloseHeading) FitLabel(control);
}

void Form::SetPortState(const std::string &text, core::Rgb colour) {
    HWND label = Item(Named(core::form::kPortState));
    portStateColour_ = RGB(colour.red, colour.green, colour.blue);
    SetWindowTextW(label, Wide(text).c_str());
    FitLabel(label);
}

void Form::SetTicked(core::Indicator indicator, bool ticked) {
    SendMessageW(IndicatorBox(indicator), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Form::Ticked(core::Indicator indicator) const {
    return SendMessageW(IndicatorBox(indicator), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Form::Enable(core::Button button, bool enabled) {
    EnableWindow(Item(Named(core::form::ControlOf(button))), enabled);
    KeepFocusVisible();
}

void Form::ShowPages(bool shown) {
    tabs_.SetVisible(shown);
    KeepFocusVisible();
}

void Form::ShowTab(core::Page page, bool shown) {
    tabs_.ShowTab(page, shown);
    KeepFocusVisible();
}

void Form::SelectPage(core::Page page) {
    tabs_.Select(page);
    KeepFocusVisible();
}

core::Page Form::ActivePage() const { return tabs_.Active(); }

void Form::ShowBox(core::BoxKind kind, const std::string &text) {
    const UINT icon = kind == core::BoxKind::Error     ? MB_ICONSTOP
                      : kind == core::BoxKind::Warning ? MB_ICONWARNING
                                                       : 0;
    inBox_ = true;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    MessageBoxW(window_, Wide(text).c_str(), boxCaption_.c_str(), MB_OK | icon);
    inBox_ = false;
    if (busy_) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void Form::DismissBox() {
    if (HWND box = GetLastActivePopup(window_); box != window_) PostMessageW(box, WM_COMMAND, IDOK, 0);
}

void Form::CloseWindow() { DestroyWindow(window_); }

// Enter then presses no button: DM_GETDEFID names only a focused one, and
// no button keeps the default one's frame. Kept for the next activation too,
// which would otherwise bring back the button a box took the focus from.
void Form::Focus(core::Text which) {
    EnumChildWindows(window_, PlainButton, 0);
    lastFocus_ = TextControl(which);
    SetFocus(lastFocus_);
    // The caret after the text, as the Qt window leaves it: a key typed
    // goes after the amount, not in front of it.
    const int end = GetWindowTextLengthW(lastFocus_);
    SendMessageW(lastFocus_, EM_SETSEL, end, end);
}

// As the dialog manager moves to a button: it alone wears the default frame.
void Form::Focus(core::Button button) {
    EnumChildWindows(window_, PlainButton, 0);
    lastFocus_ = Item(Named(core::form::ControlOf(button)));
    SendMessageW(lastFocus_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    SetFocus(lastFocus_);
}

void Form::PumpUntil(const std::atomic<bool> &finished) {
    bool quit = false;
    WPARAM quitCode = 0;
    while (!finished.load()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (!quit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Dropped, not queued: a press made while the line was busy must
            // not pay or cancel once it is free.
            if (IsOperatorInput(message.message)) continue;
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (quit) PostQuitMessage(static_cast<int>(quitCode));  // for the main loop
}

void Form::Wake() { PostMessageW(window_, WM_NULL, 0, 0); }

void Form::SetBusy(bool busy) {
    busy_ = busy;
    SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

}  // namespace talonar::win32
