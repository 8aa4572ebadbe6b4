/*
 * Turns the form file's widget table into the list of Win32 controls, and finds entries by id or
 * name. While compiling, it checks that every widget maps to a kind and that the names in
 * core/form_controls.h exist, so some later code uses lookup results without a test. The list is
 * built on the first call of Controls() and does not change afterwards, so pointers and spans into
 * it stay good while the program runs.
 */
#include "layout.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/form_controls.h"

namespace talonar::win32 {

namespace {

using form_file::Widget;

constexpr const Widget *WidgetNamed(std::string_view name) {
    for (const Widget &w : form_file::kWidgets)
        if (name == w.name) return &w;
    return nullptr;
}

// The Win32 control for a widget of the form file; Page for a page of the
// tabbed area.
constexpr bool KindOf(const Widget &w, Kind &kind) {
    const std::string_view cls = w.qtClass;
    if (cls == "QLabel") kind = Kind::Label;
    else if (cls == "QPushButton") kind = Kind::Button;
    else if (cls == "QCheckBox") kind = Kind::CheckBox;
    else if (cls == "QComboBox") kind = w.editable ? Kind::DropDown : Kind::DropDownList;
    else if (cls == "QLineEdit") kind = w.readOnly ? Kind::ReadOnlyEdit : Kind::Edit;
    else if (cls == "QTabWidget") kind = Kind::Tabs;
    else if (cls == "QWidget" && w.parent != Control::Form) {
        // A plain QWidget passes only as a direct child of the tab widget; under another parent it
        // has no kind, and the build stops.
        const Widget *parent = nullptr;
        for (const Widget &p : form_file::kWidgets)
            if (p.id == w.parent) parent = &p;
        if (parent == nullptr || std::string_view(parent->qtClass) != "QTabWidget") return false;
        kind = Kind::Page;
    } else
        return false;
    return true;
}

// Lets MakeControls ignore KindOf's result: a widget class without a branch there fails to
// compile.
constexpr bool EveryWidgetHasAKind() {
    Kind kind{};
    return std::all_of(std::begin(form_file::kWidgets), std::end(form_file::kWidgets),
                       [&](const Widget &w) { return KindOf(w, kind); });
}
static_assert(EveryWidgetHasAKind(), "the form file has a widget of a class the Win32 window cannot make");

constexpr bool EveryViewControlIsInTheForm() {
    using namespace core::form;
    for (core::Text t : kTexts)
        if (WidgetNamed(ControlOf(t)) == nullptr) return false;
    for (core::Choice c : kChoices)
        if (WidgetNamed(ControlOf(c)) == nullptr) return false;
    for (core::Indicator i : kIndicators)
        if (WidgetNamed(ControlOf(i)) == nullptr) return false;
    for (core::Page p : kPageOrder)
        if (WidgetNamed(ControlOf(p)) == nullptr) return false;
    for (core::Button b : kButtons)
        if (WidgetNamed(ControlOf(b)) == nullptr) return false;
    return WidgetNamed(kPages) && WidgetNamed(kPortState);
}
static_assert(EveryViewControlIsInTheForm(), "core/form_controls.h names a control the form file does not have");

// The lookup is dereferenced untested because the assertion above has shown that each choice has a
// widget.
constexpr bool ChoicesEditableAsTheFormSays() {
    for (core::Choice c : core::form::kChoices)
        if (WidgetNamed(core::form::ControlOf(c))->editable != core::form::Editable(c)) return false;
    return true;
}
static_assert(ChoicesEditableAsTheFormSays(), "core/form_controls.h and the form file differ on an editable list");

// Static controls break lines at CR LF.
std::string WindowsLines(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Expects bare LF: "a\nb" becomes "a\r\nb", while an existing CR LF would gain a second
        // CR.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::vector<ControlEntry> MakeControls() {
    std::vector<ControlEntry> controls;
    for (const Widget &w : form_file::kWidgets) {
        Kind kind{};
        KindOf(w, kind);
        // A start text from core replaces the form file's own text, even when it is empty; only
        // null falls back to it.
        const char *code = core::form::StartText(w.name);
        // The settings are bits to be combined: bold and disabled together give 1 | 4 = 5.
        unsigned settings = (w.bold ? Bold : None) | (w.underline ? Underline : None) | (w.disabled ? Disabled : None);
        controls.push_back({w.id, w.name, kind, w.parent, WindowsLines(code != nullptr ? code : w.text),
                            {w.geometry.x, w.geometry.y, w.geometry.width, w.geometry.height}, w.tabStop, settings});
    }
    return controls;
}

}  // namespace

std::span<const ControlEntry> Controls() {
    static const std::vector<ControlEntry> controls = MakeControls();
    return controls;
}

const ControlEntry *Find(Control id) {
    for (const ControlEntry &c : Controls())
        if (c.id == id) return &c;
    return nullptr;
}

const ControlEntry *Find(std::string_view name) {
    for (const ControlEntry &c : Controls())
        if (name == c.name) return &c;
    return nullptr;
}

Control Named(std::string_view name) {
    const ControlEntry *entry = Find(name);
    if (entry == nullptr) throw std::logic_error("the form has no control " + std::string(name));
    return entry->id;
}

std::vector<std::string> Items(Control id, const std::vector<core::PortEntry> &ports) {
    // An id that belongs to no choice gets an empty list. Find cannot return null here, since the
    // compile-time checks cover every choice's name.
    for (core::Choice choice : core::form::kChoices)
        if (Find(core::form::ControlOf(choice))->id == id) return core::form::Items(choice, ports);
    return {};
}

}  // namespace talonar::win32
