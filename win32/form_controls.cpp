// The window's controls as the layout table makes them, and the order the
// dialog manager's Tab goes round them.
#include "form.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "control_query.h"
#include "core/form_controls.h"
#include "wide.h"

namespace talonar::win32 {
namespace {

// A combo box's height given to CreateWindow includes its list's.
constexpr int kComboListHeight = 200;
// What a combo box adds around its selection field.
constexpr int kComboFrame = 6;
// Between a check box's box and its text, and after the text.
constexpr int kCheckBoxGap = 8;

}  // namespace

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

}  // namespace talonar::win32
