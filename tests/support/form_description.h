// The form as its one description, ui/Unit1.ui, has it: read at test time,
// without Qt, so that the tests of both windows check each live window
// against the file itself and not against a copy of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talonar::test {

struct FormControl {
    std::string name;
    std::string qtClass;    // as written; a custom widget's own class
    std::string baseClass;  // a custom widget's base class, else qtClass
    std::string parent;     // the form's name for a top-level control
    std::string text;       // UTF-8, lines split by \n
    int x = 0, y = 0, width = 0, height = 0;
    bool editable = false, readOnly = false, enabled = true, bold = false, underline = false;
};

struct FormDescription {
    std::string name;  // the form's own
    int width = 0, height = 0;
    std::vector<FormControl> controls;  // the file's order
    std::vector<std::string> tabStops;
    std::vector<std::string> pages;  // of the tabbed area, in tab order

    // Throws std::out_of_range for a name the form does not have.
    const FormControl &Control(std::string_view name) const;
    bool IsPage(std::string_view name) const;
    // The tab stops of `parent`'s controls, in tab order.
    std::vector<std::string> TabStopsIn(std::string_view parent) const;
};

// Throws std::runtime_error for a file it cannot read.
FormDescription ParseForm(std::string_view xml);
// ui/Unit1.ui, read once.
const FormDescription &Form();

}  // namespace talonar::test
