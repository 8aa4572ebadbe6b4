/*
 * Turns a Qt form file into a flat FormDescription that tests can query by control name. Reader
 * builds a tree of Elements from the XML text, ReadWidgets walks the nested widgets into one list,
 * and ParseForm then fills in base classes, pages and tab stops. That order matters: pages are
 * found through the base classes, and tab stops are checked against the finished list. Form keeps
 * one parsed copy of the configured file for the whole program.
 */
#include "form_description.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace talonar::test {

namespace {

// The XML the form file is written in: elements, attributes, text,
// comments, the declaration; no DTD.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<std::unique_ptr<Element>> children;
    std::string text;  // all character data directly inside

    // Looks at direct children only and returns the first match or nullptr. The pointer belongs to
    // the tree and is good only as long as its root lives.
    const Element *Child(std::string_view childName) const {
        for (const auto &c : children)
            if (c->name == childName) return c.get();
        return nullptr;
    }
    // A missing attribute and an empty one look the same to the caller.
    std::string Attribute(const std::string &attribute) const {
        const auto at = attributes.find(attribute);
        return at == attributes.end() ? std::string() : at->second;
    }
};

[[noreturn]] void Fail(const std::string &why) { throw std::runtime_error("form file: " + why); }

// Encodes one code point in one to four bytes by its size. For 0x41F the two-byte branch gives
// 0xC0 | 0x10 and 0x80 | 0x1F, that is D0 9F.
void AppendUtf8(std::string &out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Resolves the five named references and numeric ones, so that &#65; and &#x41; both give A. Only
// a literal CR is dropped; one written as a reference is kept.
std::string Decode(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') continue;  // XML reads CR LF as LF
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const std::size_t end = raw.find(';', i);
        if (end == std::string_view::npos) Fail("an unended reference");
        const std::string_view ref = raw.substr(i + 1, end - i - 1);
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#')
            AppendUtf8(out, ref[1] == 'x' ? std::stoul(std::string(ref.substr(2)), nullptr, 16)
                                          : std::stoul(std::string(ref.substr(1))));
        else
            Fail("an unknown reference &" + std::string(ref) + ";");
        // Stands on the semicolon, and the loop's own step moves past it.
        i = end;
    }
    return out;
}

class Reader {
public:
    // Keeps only a view, so the text must outlive the Reader. The Elements copy their strings and
    // do not depend on it.
    explicit Reader(std::string_view xml) : xml_(xml) {}

    std::unique_ptr<Element> Document() {
        SkipMisc();
        auto root = ReadElement();
        SkipMisc();
        if (at_ != xml_.size()) Fail("text after the root element");
        return root;
    }

private:
    // Gives false at the end of the text, where substr yields an empty view. This holds because
    // at_ never goes beyond the size.
    bool StartsWith(std::string_view s) const { return xml_.substr(at_, s.size()) == s; }

    void SkipPast(std::string_view end) {
        const std::size_t found = xml_.find(end, at_);
        if (found == std::string_view::npos) Fail("no " + std::string(end));
        at_ = found + end.size();
    }

    void SkipSpace() {
        while (at_ < xml_.size() && std::string_view(" \t\r\n").find(xml_[at_]) != std::string_view::npos) ++at_;
    }

    // Declaration, comments and blanks around the root element.
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (StartsWith("<?")) SkipPast("?>");
            else if (StartsWith("<!--")) SkipPast("-->");
            else return;
        }
    }

    std::string Name() {
        const std::size_t start = at_;
        while (at_ < xml_.size() && std::string_view(" \t\r\n/>=").find(xml_[at_]) == std::string_view::npos) ++at_;
        if (at_ == start) Fail("a tag without a name");
        return std::string(xml_.substr(start, at_ - start));
    }

    // Expects at_ on the opening "<" and leaves it just behind the element's end. Children are
    // read by recursion, which relies on this to go on with the parent's text.
    std::unique_ptr<Element> ReadElement() {
        if (!StartsWith("<")) Fail("no element");
        ++at_;
        auto element = std::make_unique<Element>();
        element->name = Name();
        for (;;) {
            SkipSpace();
            if (StartsWith("/>")) {
                at_ += 2;
                return element;
            }
            if (StartsWith(">")) {
                ++at_;
                break;
            }
            const std::string attribute = Name();
            SkipSpace();
            if (!StartsWith("=")) Fail("an attribute without a value in <" + element->name + ">");
            ++at_;
            SkipSpace();
            if (at_ >= xml_.size() || (xml_[at_] != '"' && xml_[at_] != '\'')) Fail("an unquoted attribute");
            // Only the same kind of quote ends the value, so the other kind may appear inside it.
            const char quote = xml_[at_++];
            const std::size_t end = xml_.find(quote, at_);
            if (end == std::string_view::npos) Fail("an unended attribute");
            element->attributes[attribute] = Decode(xml_.substr(at_, end - at_));
            at_ = end + 1;
        }
        for (;;) {
            const std::size_t lt = xml_.find('<', at_);
            if (lt == std::string_view::npos) Fail("<" + element->name + "> is not closed");
            element->text += Decode(xml_.substr(at_, lt - at_));
            at_ = lt;
            // Comments and CDATA have to be tested before the last branch, which would take their
            // "<!" for the start of a child.
            if (StartsWith("<!--")) {
                SkipPast("-->");
            } else if (StartsWith("<![CDATA[")) {
                at_ += 9;
                const std::size_t end = xml_.find("]]>", at_);
                if (end == std::string_view::npos) Fail("an unended CDATA section");
                // Taken as it stands, without Decode: inside CDATA an ampersand is plain text.
                element->text += std::string(xml_.substr(at_, end - at_));
                at_ = end + 3;
            } else if (StartsWith("</")) {
                at_ += 2;
                if (Name() != element->name) Fail("<" + element->name + "> closed by another tag");
                SkipSpace();
                if (!StartsWith(">")) Fail("a bad end tag");
                ++at_;
                return element;
            } else {
                element->children.push_back(ReadElement());
            }
        }
    }

    std::string_view xml_;
    std::size_t at_ = 0;
};

// Text of blanks alone gives an empty string.
std::string Trimmed(const std::string &s) {
    const auto first = s.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

// Accepts nullptr for rect, so callers can pass on the result of Property unchecked; a missing
// geometry then fails like a missing field.
int Number(const Element *rect, std::string_view name) {
    const Element *e = rect == nullptr ? nullptr : rect->Child(name);
    if (e == nullptr) Fail("a geometry without " + std::string(name));
    return std::stoi(Trimmed(e->text));
}

// The value element of the widget's property `name`, or nullptr.
const Element *Property(const Element &widget, std::string_view name) {
    // A property without a value element is passed over as if it were absent. For the geometry the
    // result is the element that holds x, y, width and height.
    for (const auto &c : widget.children)
        if (c->name == "property" && c->Attribute("name") == name && !c->children.empty())
            return c->children.front().get();
    return nullptr;
}

// Only the word "true" counts as set; the fallback applies when the property is absent, not when
// its text is something else.
bool Flag(const Element *value, bool otherwise) {
    if (value == nullptr) return otherwise;
    return Trimmed(value->text) == "true";
}

// Lists each widget before those inside it, siblings in file order. Only widgets directly inside
// another widget are reached; other elements are not searched.
void ReadWidgets(const Element &widget, const std::string &parent, FormDescription &form) {
    for (const auto &child : widget.children) {
        if (child->name != "widget") continue;
        FormControl c;
        c.name = child->Attribute("name");
        c.qtClass = child->Attribute("class");
        c.parent = parent;
        if (const Element *rect = Property(*child, "geometry")) {
            c.x = Number(rect, "x");
            c.y = Number(rect, "y");
            c.width = Number(rect, "width");
            c.height = Number(rect, "height");
        }
        if (const Element *text = Property(*child, "text")) c.text = text->text;
        c.editable = Flag(Property(*child, "editable"), false);
        c.readOnly = Flag(Property(*child, "readOnly"), false);
        // Enabled is the one flag that is true when the form does not mention it.
        c.enabled = Flag(Property(*child, "enabled"), true);
        if (const Element *font = Property(*child, "font")) {
            c.bold = Flag(font->Child("bold"), false);
            c.underline = Flag(font->Child("underline"), false);
        }
        form.controls.push_back(c);
        ReadWidgets(*child, c.name, form);
    }
}

}  // namespace

const FormControl &FormDescription::Control(std::string_view controlName) const {
    for (const FormControl &c : controls)
        if (c.name == controlName) return c;
    throw std::out_of_range("the form has no control " + std::string(controlName));
}

bool FormDescription::IsPage(std::string_view controlName) const {
    return std::find(pages.begin(), pages.end(), controlName) != pages.end();
}

// Keeps the form's tab order. Control throws if a stop names no control, which ParseForm has
// already ruled out for the forms it returns.
std::vector<std::string> FormDescription::TabStopsIn(std::string_view parent) const {
    std::vector<std::string> stops;
    for (const std::string &stop : tabStops)
        if (Control(stop).parent == parent) stops.push_back(stop);
    return stops;
}

FormDescription ParseForm(std::string_view xml) {
    const std::unique_ptr<Element> ui = Reader(xml).Document();
    if (ui->name != "ui") Fail("the root is not <ui>");
    const Element *top = ui->Child("widget");
    if (top == nullptr) Fail("no widget");
    FormDescription form;
    form.name = top->Attribute("name");
    const Element *rect = Property(*top, "geometry");
    form.width = Number(rect, "width");
    form.height = Number(rect, "height");

    // Custom widgets name the class they extend; pages are found through it.
    std::map<std::string, std::string> bases;
    if (const Element *custom = ui->Child("customwidgets"))
        for (const auto &w : custom->children)
            if (const Element *cls = w->Child("class"), *extends = w->Child("extends"); cls && extends)
                bases[Trimmed(cls->text)] = Trimmed(extends->text);
    ReadWidgets(*top, form.name, form);
    // Runs over all controls before the pages are sought, because a page is judged by the base
    // class of its parent. A class that is not a custom one is its own base.
    for (FormControl &c : form.controls) {
        const auto base = bases.find(c.qtClass);
        c.baseClass = base == bases.end() ? c.qtClass : base->second;
    }
    // Controls directly on the form are left out first: the form itself is not in the list, so
    // looking up their parent would throw.
    for (const FormControl &c : form.controls)
        if (c.parent != form.name && form.Control(c.parent).baseClass == "QTabWidget") form.pages.push_back(c.name);

    if (const Element *stops = ui->Child("tabstops"))
        for (const auto &stop : stops->children)
            if (stop->name == "tabstop") form.tabStops.push_back(Trimmed(stop->text));
    // Called only for its exception, so that a wrong name fails at parsing and not later in some
    // test.
    for (const std::string &stop : form.tabStops) form.Control(stop);  // each one a control of the form
    return form;
}

const FormDescription &Form() {
    // Parsed on the first call and then shared. If the reading throws, the static stays
    // uninitialised and the next call tries again.
    static const FormDescription form = [] {
        std::ifstream in(TALONAR_FORM_FILE, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " TALONAR_FORM_FILE);
        std::ostringstream text;
        text << in.rdbuf();
        return ParseForm(text.str());
    }();
    return form;
}

}  // namespace talonar::test
