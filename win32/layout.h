// The window's controls: kind, parent, text, place, size and settings, in
// tab order within each parent. Places and sizes are pixels at 96 DPI;
// controls of a page are placed relative to the page area.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace talonar::win32 {

// Control ids. A combo box's own edit is 1001 and IDOK/IDCANCEL are 1 and 2:
// these stay clear of all three.
enum class Control : int {
    Form = 0,
    Label5 = 100, ComboBox2, Label1, ComboBox1, Button2, Label11, Button1, PageControl1,
    TabSheet1 = 200, Button3, CheckBox1, CheckBox2, CheckBox3, CheckBox4, Label2, Edit1, Label3, Edit2, Edit3,
    TabSheet2 = 300, Button4, Edit4,
    TabSheet3 = 400, Label9, Label10, Label4, Edit6, Label12, Edit8, Label6, Label7, ComboBox3, Label8, Edit7,
    Button5, Button6, Button7, Edit5,
};

enum class Kind {
    Label,         // Static, sized to its text
    Button,        // push button
    CheckBox,      // indicator, disabled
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
};

struct Place {
    int x, y, width, height;
};

struct ControlEntry {
    Control id;
    const char *name;  // the form's name for it
    Kind kind;
    Control parent;    // Form or a TabSheet
    const char *text;  // UTF-8; a page's tab caption
    Place place;
    int tabOrder;      // within the parent; -1: takes no focus
    unsigned settings;
};

// Every control; within a parent, in tab order.
std::span<const ControlEntry> Controls();
const ControlEntry *Find(Control id);
const ControlEntry *Find(const std::string &name);

// The items of a combo box, UTF-8.
std::vector<std::string> Items(Control id);

// The client area at 96 DPI.
inline constexpr int FormWidth = 533;
inline constexpr int FormHeight = 407;

}  // namespace talonar::win32
