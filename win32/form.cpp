#include "form.h"

#include <commctrl.h>

#include <array>

#include "control_query.h"
#include "core/form_controls.h"
#include "core/texts.h"
#include "resource_ids.h"
#include "wide.h"

namespace talonar::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"TalonarForm";
constexpr wchar_t kPageClass[] = L"TalonarPage";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// Posted by a change of tab: its refresh, once the tab control is done.
constexpr UINT kRefreshForTab = WM_APP + 1;

// The caption of every box: the program file's name without its extension.
std::wstring ProgramName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.erase(dot);
    return name;
}

HFONT MakeFont(int dpi, bool bold, bool underline) {
    // "MS Sans Serif" 8 pt, or what the system substitutes for it.
    return CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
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

void Form::KeepFocusVisible() {
    HWND focus = GetFocus();
    if (focus != nullptr && IsWindowVisible(focus) && IsWindowEnabled(focus)) return;
    if (IsWindowVisible(tabs_.Control()))
        SetFocus(tabs_.Control());
    else if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE); first != nullptr)
        SetFocus(first);
}

}  // namespace talonar::win32
