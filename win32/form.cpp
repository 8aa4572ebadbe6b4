#include "form.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "core/event_guard.h"
#include "core/form_controls.h"
#include "core/texts.h"
#include "resource_ids.h"
#include "wide.h"

namespace talonar::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"TalonarForm";
constexpr wchar_t kPageClass[] = L"TalonarPage";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// A combo box's height given to CreateWindow includes its list's.
constexpr int kComboListHeight = 200;
// What a combo box adds around its selection field.
constexpr int kComboFrame = 6;
// Between a check box's box and its text, and after the text.
constexpr int kCheckBoxGap = 8;

// Posted by a change of tab: its refresh, once the tab control is done.
constexpr UINT kRefreshForTab = WM_APP + 1;

// The operator's keys and clicks in the window; the system keys (Alt+F4)
// and the frame's mouse (move, the close button) are not among them.
bool IsOperatorInput(UINT message) {
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR) return false;
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// The caption of every box: the program file's name without its extension.
std::wstring ProgramName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
    return name;
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

HFONT MakeFont(int dpi, bool bold, bool underline) {
    // "MS Sans Serif" 8 pt, or what the system substitutes for it.
    return CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

SIZE TextSize(HWND control, const std::wstring &text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {r.right - r.left, r.bottom - r.top};
}

bool IsPushButton(HWND window) {
    wchar_t cls[16] = {};
    if (window == nullptr || GetClassNameW(window, cls, 16) == 0 || lstrcmpiW(cls, L"Button") != 0) return false;
    const LONG type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Takes the default button's frame off a push button (EnumChildWindows).
BOOL CALLBACK PlainButton(HWND child, LPARAM) {
    if (IsPushButton(child)) SendMessageW(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    return TRUE;
}

}  // namespace

Form::Form(HINSTANCE instance) : instance_(instance), boxCaption_(ProgramName()), workflow_(*this, *this) {}

Form::~Form() {
    for (HFONT font : {font_, bold_, boldUnderlined_})
        if (font != nullptr) DeleteObject(font);
}

bool Form::Create(int show) {
    HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    font_ = MakeFont(dpi_, false, false);
    bold_ = MakeFont(dpi_, true, false);
    boldUnderlined_ = MakeFont(dpi_, true, true);

    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = instance_;
    form.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(TALONAR_ICON));
    form.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(TALONAR_ICON), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    WNDCLASSEXW page = form;
    page.lpfnWndProc = PageProc;
    page.hIcon = page.hIconSm = nullptr;
    page.lpszClassName = kPageClass;
    if (!RegisterClassExW(&form) || !RegisterClassExW(&page)) return false;

    RECT frame{0, 0, Scale(FormWidth), Scale(FormHeight)};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, WS_EX_APPWINDOW);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    if (CreateWindowExW(WS_EX_APPWINDOW, kFormClass, Wide(core::texts::kCaption).c_str(), kFormStyle, x, y, width, height,
                        nullptr, nullptr, instance_, this) == nullptr)
        return false;
    CreateControls();
    ShowWindow(window_, show);
    UpdateWindow(window_);
    // Once shown, so that a box about the trace file has its window.
    workflow_.Events().Guarded([this] { workflow_.StartTraceFromEnvironment(); });
    return true;
}

void Form::CreateControls() {
    for (const ControlEntry &entry : Controls()) {
        if (entry.kind == Kind::Page) {
            // Laid over the page area once the tab control has its tabs.
            items_[entry.id] = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0,
                                               0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)),
                                               instance_, this);
            continue;
        }
        HWND parent = entry.parent == Control::Form ? window_ : items_.at(entry.parent);
        items_[entry.id] = CreateControl(entry, parent);
    }
    // In the view's page order, each with its tab's caption.
    std::array<HWND, PageTabs::PageCount> pages{};
    std::array<std::wstring, PageTabs::PageCount> captions;
    for (core::Page page : core::form::kPageOrder) {
        const ControlEntry &entry = *Find(core::form::ControlOf(page));
        pages[static_cast<std::size_t>(page)] = Item(entry.id);
        captions[static_cast<std::size_t>(page)] = Wide(entry.text);
    }
    ArrangeTabOrder();
    tabs_.Attach(Item(Named(core::form::kPages)), pages, captions);
    const RECT area = tabs_.PageArea();
    for (HWND page : pages)
        SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOACTIVATE);
    tabs_.ShowSelectedPage();
}

HWND Form::CreateControl(const ControlEntry &entry, HWND parent) {
    const wchar_t *cls = L"";
    DWORD style = WS_CHILD | WS_VISIBLE | ((entry.settings & Disabled) ? WS_DISABLED : 0);
    DWORD exStyle = 0;
    int height = Scale(entry.place.height);
    switch (entry.kind) {
    case Kind::Label:
        cls = L"Static";
        style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX;
        break;
    case Kind::Button:
        cls = L"Button";
        style |= BS_PUSHBUTTON | WS_TABSTOP;
        break;
    case Kind::CheckBox:
        // An indicator: only the program ticks it.
        cls = L"Button";
        style |= BS_CHECKBOX | WS_TABSTOP;
        break;
    case Kind::DropDownList:
    case Kind::DropDown:
        cls = L"ComboBox";
        style |= (entry.kind == Kind::DropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN | CBS_AUTOHSCROLL) | WS_VSCROLL |
                 WS_TABSTOP;
        height += Scale(kComboListHeight);
        break;
    case Kind::Edit:
    case Kind::ReadOnlyEdit:
        cls = L"Edit";
        // A status line is read, never typed in: Tab passes it by.
        style |= ES_AUTOHSCROLL | (entry.kind == Kind::ReadOnlyEdit ? ES_READONLY : WS_TABSTOP);
        exStyle |= WS_EX_CLIENTEDGE;
        break;
    case Kind::Tabs:
        cls = WC_TABCONTROLW;
        // Kept under the pages laid over it.
        style |= WS_CLIPSIBLINGS | WS_TABSTOP | TCS_FOCUSONBUTTONDOWN;
        break;
    case Kind::Page:
        break;
    }
    HWND control = CreateWindowExW(exStyle, cls, Wide(entry.text).c_str(), style, Scale(entry.place.x),
                                   Scale(entry.place.y), Scale(entry.place.width), height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)), instance_, nullptr);
    HFONT font = (entry.settings & Underline) ? boldUnderlined_ : (entry.settings & Bold) ? bold_ : font_;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    switch (entry.kind) {
    case Kind::Label:
        FitLabel(control);
        break;
    case Kind::CheckBox: {
        const SIZE text = TextSize(control, Wide(entry.text));
        const int needed = GetSystemMetrics(SM_CXMENUCHECK) + Scale(kCheckBoxGap) + text.cx + Scale(kCheckBoxGap);
        if (needed > Scale(entry.place.width))
            SetWindowPos(control, nullptr, 0, 0, needed, Scale(entry.place.height), SWP_NOMOVE | SWP_NOZORDER);
        break;
    }
    case Kind::DropDownList:
    case Kind::DropDown: {
        const std::vector<std::string> items = Items(entry.id, workflow_.Ports());
        for (const std::string &item : items)
            SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
        // The selection field as high as the layout says.
        SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scale(entry.place.height) - kComboFrame);
        // An adapter's item is longer than the box, which shows its name;
        // the list drops as wide as its longest item.
        if (entry.id == Named(core::form::ControlOf(core::Choice::Port))) {
            LONG widest = 0;
            for (const std::string &item : items) widest = std::max(widest, TextSize(control, Wide(item)).cx);
            SendMessageW(control, CB_SETDROPPEDWIDTH, widest + GetSystemMetrics(SM_CXVSCROLL) + Scale(8), 0);
        }
        break;
    }
    default:
        break;
    }
    return control;
}

void Form::FitLabel(HWND label) const {
    const SIZE size = TextSize(label, WindowText(label));
    // One pixel more: Wine's DrawText drops the last character of a line
    // that fills its rectangle exactly.
    SetWindowPos(label, nullptr, 0, 0, size.cx + 1, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(label, nullptr, TRUE);
}

HWND Form::Item(Control id) const { return items_.at(id); }

HWND Form::ChoiceBox(core::Choice choice) const { return Item(Named(core::form::ControlOf(choice))); }

HWND Form::TextControl(core::Text which) const { return Item(Named(core::form::ControlOf(which))); }

HWND Form::IndicatorBox(core::Indicator indicator) const { return Item(Named(core::form::ControlOf(indicator))); }

// --- events ----------------------------------------------------------------

LRESULT CALLBACK Form::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto *form = static_cast<Form *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<Form *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return form->OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK Form::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pages' buttons speak to the form.
    if (message == WM_COMMAND) return SendMessageW(GetParent(window), message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Form::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
            return 0;
        }
        // The start-up choices at the first activation only; a box closing
        // or a return from another program does not repeat them.
        if (!started_) {
            started_ = true;
            workflow_.Events().Guarded([this] { workflow_.Start(); });
        }
        SetFocus(lastFocus_ != nullptr ? lastFocus_ : Item(Control::Button2));
        KeepFocusVisible();
        return 0;
    case WM_COMMAND:
        // Also Enter through the dialog manager; its IDOK and IDCANCEL
        // name no control.
        if (HIWORD(wParam) == BN_CLICKED && lParam != 0) OnClick(static_cast<Control>(LOWORD(wParam)));
        return 0;
    case DM_GETDEFID:
        // Enter presses the focused push button: the dialog manager asks
        // for the default one, and that is it. Elsewhere Enter presses none.
        if (HWND focus = GetFocus(); IsPushButton(focus) && IsChild(window_, focus))
            return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        return 0;
    case WM_NOTIFY: {
        const auto *header = reinterpret_cast<const NMHDR *>(lParam);
        if (header->hwndFrom == tabs_.Control() && header->code == TCN_SELCHANGE) OnTabChanged();
        return 0;
    }
    case kRefreshForTab:
        workflow_.Events().Event([this] { workflow_.Refresh(); });
        return 0;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == Item(Named(core::form::kPortState)) && portStateColour_ != CLR_INVALID) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, portStateColour_);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_SETCURSOR:
        if (busy_ && !inBox_) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // The money first: the command that waits finishes and the operator
        // reads its outcome, then the window goes.
        if (workflow_.Events().MayClose(core::Gate::Closer::Operator)) DestroyWindow(window_);
        return 0;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        if (message == WM_ENDSESSION && wParam == FALSE) return 0;  // the session goes on
        // The session ends: nobody is there to press OK. A command on the
        // line finishes and the journal keeps its outcome first.
        if (workflow_.Events().MayClose(core::Gate::Closer::System)) return TRUE;
        return message == WM_QUERYENDSESSION ? FALSE : 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void Form::OnClick(Control id) {
    switch (id) {
    case Control::Button1: PostMessageW(window_, WM_CLOSE, 0, 0); break;  // "Закрыть"
    case Control::Button2: workflow_.Events().Event([this] { workflow_.ConnectOrDisconnect(); }); break;
    case Control::Button3: workflow_.Events().Event([this] { workflow_.Analyse(); }); break;
    case Control::Button4: workflow_.Events().Event([this] { workflow_.Cancel(); }); break;
    case Control::Button5: workflow_.Events().Event([this] { workflow_.Pay(); }); break;
    case Control::Button6: workflow_.Events().Event([this] { workflow_.PayAndClose(); }); break;
    case Control::Button7: workflow_.Events().Event([this] { workflow_.Close(); }); break;
    default: break;
    }
}

void Form::OnTabChanged() {
    tabs_.ShowSelectedPage();
    KeepFocusVisible();
    // Not from inside the tab control's own handling of the click: its boxes
    // and a page it selects back would leave the control with the click
    // half done, and the next click on that tab would change nothing.
    PostMessageW(window_, kRefreshForTab, 0, 0);
}

void Form::StepTab(int direction) {
    if (IsWindowVisible(tabs_.Control()) && tabs_.Step(direction)) OnTabChanged();
}

void Form::ArrangeTabOrder() {
    // The dialog manager goes round the controls in Z-order, and into the
    // page on show (WS_EX_CONTROLPARENT). Each parent's controls are put in
    // the layout's tab order, a label staying just before the control it
    // names. The pages lie over the tab control, first in Z-order: the
    // form's controls are turned round to end with the tab control, which
    // the page on show then follows.
    std::vector<Control> parents = {Control::Form};
    for (const ControlEntry &entry : Controls())
        if (entry.kind == Kind::Page) parents.push_back(entry.id);
    for (Control parent : parents) {
        struct Group {
            int tabOrder = INT_MAX;  // labels after the last control
            std::vector<const ControlEntry *> entries;
        };
        std::vector<Group> groups(1);
        for (const ControlEntry &entry : Controls()) {
            if (entry.parent != parent || entry.kind == Kind::Page) continue;
            groups.back().entries.push_back(&entry);
            if (entry.tabOrder < 0) continue;
            groups.back().tabOrder = entry.tabOrder;
            groups.emplace_back();
        }
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Group &a, const Group &b) { return a.tabOrder < b.tabOrder; });
        const auto tabs = std::find_if(groups.begin(), groups.end(), [](const Group &g) {
            return std::any_of(g.entries.begin(), g.entries.end(),
                               [](const ControlEntry *e) { return e->kind == Kind::Tabs; });
        });
        if (tabs != groups.end()) std::rotate(groups.begin(), tabs + 1, groups.end());
        HWND after = HWND_TOP;
        for (const Group &group : groups)
            for (const ControlEntry *entry : group.entries) {
                SetWindowPos(Item(entry->id), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                after = Item(entry->id);
            }
    }
}

void Form::KeepFocusVisible() {
    HWND focus = GetFocus();
    if (focus != nullptr && IsWindowVisible(focus) && IsWindowEnabled(focus)) return;
    if (IsWindowVisible(tabs_.Control()))
        SetFocus(tabs_.Control());
    else if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE); first != nullptr)
        SetFocus(first);
}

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
