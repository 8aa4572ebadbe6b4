// The window's controls as the form file (ui/Unit1.ui) describes them, with
// what the Win32 window makes of each: kind, parent, text, place, size,
// settings and tab order. The controls themselves, their names and ids come
// from form_table.h, which the build makes from the form file. Places and
// sizes are pixels at 96 DPI; controls of a page are placed relative to the
// page area.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports.h"
#include "win32/form_table.h"

namespace talonar::win32 {

enum class Kind {
    Label,         // Static, sized to its text
    Button,        // push button
    CheckBox,      // indicator
    DropDownList,  // ComboBox, list only
    DropDown,      // ComboBox with an edit field
    Edit,
    ReadOnlyEdit,
    Tabs,          // SysTabControl32
    Page,          // the area of one tab's controls
};

enum Setting : unsigned {
    None = 0,
    Bold = 1,
    Underline = 2,
    Disabled = 4,
};

struct Place {
    int x, y, width, height;
};

struct ControlEntry {
    Control id;
    const char *name;  // the form's name for it
    Kind kind;
    Control parent;    // Form, PageControl1 for a page, or a page
    std::string text;  // UTF-8, lines split by CR LF; a page's tab caption
    Place place;
    int tabOrder;      // within the parent, ascending; -1: takes no focus
    unsigned settings;
};

// Every control, in the form file's order, which is the order of creation:
// each label comes just before the control it names, so screen readers
// pair them.
std::span<const ControlEntry> Controls();
const ControlEntry *Find(Control id);
const ControlEntry *Find(std::string_view name);
// The control of that name in the form; throws std::logic_error when the
// form has none.
Control Named(std::string_view name);

// The items of a combo box, UTF-8; `ports`: the workflow's port list.
std::vector<std::string> Items(Control id, const std::vector<core::PortEntry> &ports);

// The client area at 96 DPI.
inline constexpr int FormWidth = form_file::kWidth;
inline constexpr int FormHeight = form_file::kHeight;

}  // namespace talonar::win32
