// The window as the operator first sees it: controls, texts, places, sizes,
// tab order, settings, and that no text is cut short.
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include "core/form_controls.h"
#include "form_description.h"
#include "form_fixture.h"

namespace talonar::test {
namespace {

using LayoutTest = FormTest;

// The first cast that fits decides the text; QAbstractButton covers push buttons and check boxes
// alike. A combo box that cannot be edited, or a widget of another kind, gives a null QString,
// which compares equal to an empty text.
QString TextOf(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->isEditable() ? c->currentText() : QString();
    return QString();
}

// What a control shows at the start: the workflow's text for the controls
// that show one, the form file's for the rest.
QString StartText(const FormControl &c) {
    // The pointer is tested, not the text: an empty string from the workflow still replaces the
    // form file's text, and just nullptr falls back to it.
    const char *code = core::form::StartText(c.name);
    return QString::fromUtf8(code != nullptr ? code : c.text.c_str());
}

bool MultiLine(const FormControl &c) { return c.text.find('\n') != std::string::npos; }

TEST_F(LayoutTest, EveryControlHasItsKindParentTextPlaceAndSize) {
    // The window has the form file's controls and no other.
    QStringList named;
    // findChildren searches the whole tree, so controls nested on the pages are collected too.
    for (QWidget *w : form->findChildren<QWidget *>()) {
        // Qt's own parts: a tab bar's scroll buttons, a tab widget's stack.
        const bool qtPart = w->objectName().startsWith("qt_") || qobject_cast<QTabBar *>(w->parentWidget());
        // Unnamed widgets are left out as well, so a control that lost its name turns up as
        // missing from the list.
        if (!w->objectName().isEmpty() && !qtPart) named << w->objectName();
    }
    QStringList described;
    for (const FormControl &c : Form().controls) described << QString::fromStdString(c.name);
    // Both lists are sorted because the widget tree and the form file may differ in order.
    // Duplicates stay in, so a name used twice still shows as a difference.
    named.sort();
    described.sort();
    EXPECT_EQ(named.join(" ").toStdString(), described.join(" ").toStdString());
    for (const FormControl &c : Form().controls) {
        // Pages and the label of many lines have cases of their own.
        if (Form().IsPage(c.name) || MultiLine(c)) continue;
        SCOPED_TRACE(c.name);
        QWidget *w = W<QWidget>(c.name.c_str());
        // Stops the test here, since the lines below dereference w.
        ASSERT_NE(w, nullptr);
        // The exact class name is compared, so a subclass with its own meta-object would fail
        // where a qobject_cast would pass.
        EXPECT_EQ(w->metaObject()->className(), c.qtClass);
        EXPECT_EQ(w->parentWidget()->objectName().toStdString(), c.parent);
        // Positions are relative to the parent, so a control on a page is measured from that
        // page's corner.
        EXPECT_EQ(w->pos(), QPoint(c.x, c.y));
        if (qobject_cast<QLabel *>(w) != nullptr) {
            // Labels size themselves to their text; bold ones come out
            // narrower here, plain ones within a few pixels.
            EXPECT_LE(w->width(), c.width + 3);
            // With a described width of 100, a plain label may be 97 to 103 pixels wide, while a
            // bold one has just the upper limit of 103.
            if (!w->font().bold()) {
                EXPECT_GE(w->width(), c.width - 3);
            }
            EXPECT_EQ(w->height(), c.height);
        } else {
            EXPECT_EQ(w->size(), QSize(c.width, c.height));
        }
        // Combo boxes are left out because TextOf gives nothing for those that cannot be edited;
        // StartUpState checks their first texts.
        if (qobject_cast<QComboBox *>(w) == nullptr) {
            EXPECT_EQ(TextOf(w), StartText(c));
        }
    }
}

// Each element of the workflow's view is shown by a control of the kind
// that can show it.
TEST_F(LayoutTest, EveryViewElementHasItsControl) {
    using namespace core::form;
    for (core::Text which : kTexts) {
        QWidget *w = W<QWidget>(ControlOf(which));
        ASSERT_NE(w, nullptr) << ControlOf(which);
        EXPECT_TRUE(qobject_cast<QLineEdit *>(w) || qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w))
            << ControlOf(which);
    }
    for (core::Choice choice : kChoices) EXPECT_NE(Combo(ControlOf(choice)), nullptr) << ControlOf(choice);
    for (core::Indicator indicator : kIndicators)
        EXPECT_NE(Check(ControlOf(indicator)), nullptr) << ControlOf(indicator);
    for (core::Page page : kPageOrder) {
        ASSERT_NE(W<QWidget>(ControlOf(page)), nullptr) << ControlOf(page);
        EXPECT_EQ(Pages()->indexOf(W<QWidget>(ControlOf(page))), static_cast<int>(page)) << ControlOf(page);
    }
    EXPECT_EQ(Pages(), W<QWidget>(kPages));
    EXPECT_NE(Label(kPortState), nullptr);
    for (core::Button button : kButtons) EXPECT_NE(Button(ControlOf(button)), nullptr) << ControlOf(button);
}

TEST_F(LayoutTest, WindowFrameCaptionSizeFontAndColour) {
    EXPECT_EQ(form->windowTitle(), U("Утилита Talonar"));
    const QSize size(Form().width, Form().height);
    EXPECT_EQ(form->size(), size);
    // Minimum and maximum both equal to the size keep the window from being resized.
    EXPECT_EQ(form->minimumSize(), size);
    EXPECT_EQ(form->maximumSize(), size);
    const Qt::WindowFlags flags = form->windowFlags();
    // The mask is needed because other window types contain the bit of Qt::Window: a dialog is 0x3
    // and a window 0x1, so testing that bit alone would accept a dialog.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);  // a taskbar entry, no owner
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->backgroundRole(), QPalette::Button);
    // pixelSize is -1 for a font set in points, so this also holds the font to a size that does
    // not follow the screen's resolution.
    EXPECT_EQ(form->font().pixelSize(), 11);
    // QFontInfo tells the family actually matched on this machine; QFont would just repeat the one
    // asked for.
    const QString family = QFontInfo(form->font()).family();
    EXPECT_TRUE(family == "MS Sans Serif" || family == "Liberation Sans") << family.toStdString();
    EXPECT_EQ(Button("Button3")->font(), form->font());  // inherited
    int bold = 0;
    for (const FormControl &c : Form().controls) {
        if (c.qtClass != "QLabel") continue;
        SCOPED_TRACE(c.name);
        const QFont font = Label(c.name.c_str())->font();
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.underline(), c.underline);
        EXPECT_EQ(font.pixelSize(), 11);
        bold += c.bold ? 1 : 0;
    }
    // Were every bold flag false, the comparisons above could pass without any bold label being
    // tested.
    EXPECT_GT(bold, 0);  // the form file's fonts were read
}

TEST_F(LayoutTest, SettingsOfTheControls) {
    for (const FormControl &c : Form().controls) {
        if (Form().IsPage(c.name)) continue;
        SCOPED_TRACE(c.name);
        QWidget *w = W<QWidget>(c.name.c_str());
        ASSERT_NE(w, nullptr);
        // isEnabled also takes the ancestors into account, so a control described as enabled fails
        // if its page is disabled.
        EXPECT_EQ(w->isEnabled(), c.enabled);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            EXPECT_EQ(edit->isReadOnly(), c.readOnly);
        }
        if (auto *box = qobject_cast<QComboBox *>(w)) {
            EXPECT_EQ(box->isEditable(), c.editable);
        }
    }
    auto items = [](QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
        return list;
    };
    // COM1..COM8, then whatever adapters this machine has.
    EXPECT_EQ(items(Combo("ComboBox2")).mid(0, 8), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5",
                                                                "COM6", "COM7", "COM8"}));
    // The order matters as well as the texts: StartUpState expects index 1 to be 19200.
    EXPECT_EQ(items(Combo("ComboBox1")),
              QStringList({U("9600 бод"), U("19200 бод"), U("57600 бод"), U("115200 бод")}));
    EXPECT_EQ(items(Combo("ComboBox3")),
              QStringList({U("Наличные"), U("Чек"), U("Кредит"), U("Платежная карточка")}));
    // The pages in the form file's order, each with its caption.
    ASSERT_EQ(Pages()->count(), static_cast<int>(Form().pages.size()));
    for (int i = 0; i < Pages()->count(); ++i) {
        EXPECT_EQ(Pages()->widget(i)->objectName().toStdString(), Form().pages[i]) << i;
    }
    EXPECT_EQ(Pages()->tabText(0), U("Анализ открытого чека"));
    EXPECT_EQ(Pages()->tabText(1), U("Аннулирование чека"));
    EXPECT_EQ(Pages()->tabText(2), U("Закрытие чека"));
    EXPECT_TRUE(Edit("Edit3")->text().isEmpty());
}

TEST_F(LayoutTest, Label10ShowsEachLineOfItsText) {
    const FormControl &c = Form().Control("Label10");
    QLabel *label = Label("Label10");
    const QStringList lines = label->text().split('\n');
    EXPECT_EQ(lines, QString::fromStdString(c.text).split('\n'));
    // Guards the case itself: with a single line, the checks of height and line widths below would
    // prove little.
    EXPECT_GT(lines.size(), 1);
    // Without word wrap, the line breaks are just those in the text, so counting them gives the
    // height needed.
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->pos(), QPoint(c.x, c.y));
    const QFontMetrics fm(label->font());
    EXPECT_GE(label->height(), static_cast<int>(lines.size()) * fm.height());
    EXPECT_LE(label->height(), c.height + 2);
    for (const QString &line : lines) EXPECT_LE(fm.boundingRect(line).width(), label->width());
    EXPECT_LE(label->x() + label->width(), Page(3)->width());
}

TEST_F(LayoutTest, StartUpState) {
    EXPECT_FALSE(Pages()->isVisible());
    EXPECT_EQ(Combo("ComboBox2")->currentText(), "COM1");
    EXPECT_EQ(Combo("ComboBox1")->currentText(), U("19200 бод"));
    EXPECT_EQ(Combo("ComboBox1")->currentIndex(), 1);
    // The label starts blank but not empty: 24 spaces are expected, and an empty string would
    // fail.
    EXPECT_EQ(Label("Label11")->text(), QString(24, ' '));
    EXPECT_EQ(Button("Button2")->text(), U("Подключить"));
    // Qt reports a focus widget just while one of the application's windows is active, so the
    // fixture must have shown and activated the form by now.
    EXPECT_EQ(QApplication::focusWidget(), Button("Button2"));
    EXPECT_EQ(PortClosed, 1);
    EXPECT_EQ(form->ErrorCount, 0);
    EXPECT_EQ(form->PortHandle, 0);
    EXPECT_EQ(form->LastResult.FieldCount, 0);
    EXPECT_EQ(form->LastResult.ErrorFlags, 0u);
    EXPECT_EQ(Form1, form.get());
    // Building the window must neither show a message box nor send a command.
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_TRUE(TakeCommands().empty());
    // The payment types are in the list from the start, yet none is chosen.
    EXPECT_TRUE(Combo("ComboBox3")->currentText().isEmpty());
}

TEST_F(LayoutTest, TabOrderWithinEachParent) {
    // The form file's tab order, parent by parent.
    std::vector<std::vector<std::string>> groups = {Form().TabStopsIn(Form().name)};
    for (const std::string &page : Form().pages) groups.push_back(Form().TabStopsIn(page));
    ASSERT_FALSE(groups.front().empty());  // the form file's tab stops were read
    // The focus chain, from Button2 once round.
    QStringList chain;
    QWidget *start = Button("Button2");
    QWidget *w = start;
    // The chain is a ring that begins and ends at Button2, so the body must run once before the
    // comparison; a plain while loop would collect nothing.
    do {
        chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    for (const auto &group : groups) {
        int last = -1;
        for (const std::string &name : group) {
            const int at = static_cast<int>(chain.indexOf(QString::fromStdString(name)));
            ASSERT_GE(at, 0) << name;
            // Other widgets may stand between two stops: positions 0, 4, 7 pass, while 0, 7, 4
            // fail at the last. Button2 is at 0, so it must come first in its own group.
            EXPECT_GT(at, last) << name << " out of tab order";
            last = at;
        }
    }
}

// Room a text has inside its control, by kind.
TEST_F(LayoutTest, NoTextIsCutShort) {
    QStyle *style = form->style();
    // A label has the room up to the next control on its line, or the edge.
    for (QLabel *label : form->findChildren<QLabel *>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QFontMetrics fm(label->font());
        // Lines are measured one by one because this boundingRect overload treats a newline as an
        // ordinary character and does not break there.
        for (const QString &line : label->text().split('\n')) {
            EXPECT_LE(fm.boundingRect(line).width(), label->width());
        }
        EXPECT_GE(label->height(), fm.height() * static_cast<int>(label->text().count('\n') + 1));
        int room = label->parentWidget()->width();
        // Direct children share the label's parent, so their coordinates can be compared with the
        // label's without mapping.
        for (QWidget *other : label->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect g = other->geometry();
            // Vertical overlap counts as the same line. For a label at y 10 and 13 high, bottom is
            // 22: a control from 8 to 28 overlaps, one starting at 22 does not.
            const bool sameLine = g.top() < label->geometry().bottom() && g.bottom() > label->y();
            // The nearest control to the right sets the limit: with a parent 400 wide and controls
            // at 200 and 120, room goes from 400 to 200 to 120.
            if (other != label && sameLine && g.left() > label->x()) room = std::min(room, g.left());
        }
        EXPECT_LE(label->x() + label->width(), room);
    }
    for (QCheckBox *box : form->findChildren<QCheckBox *>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The contents rectangle leaves out the check mark's own square, so the text is held
        // against the space beside it.
        const QRect room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()), room.width());
    }
    for (QPushButton *button : form->findChildren<QPushButton *>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()) + margin,
                  button->width());
    }
    for (QComboBox *combo : form->findChildren<QComboBox *>()) {
        SCOPED_TRACE(combo->objectName().toStdString());
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // initFrom fills in just what is common to all widgets, so the editable flag, which can
        // change the style's edit field, is set by hand.
        option.editable = combo->isEditable();
        const QRect room =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // Each item is measured, not just the current one, since any of them may be chosen later.
        for (int i = 0; i < combo->count(); ++i) {
            EXPECT_LE(QFontMetrics(combo->font()).horizontalAdvance(combo->itemText(i)), room.width())
                << combo->itemText(i).toStdString();
        }
    }
    // All three tabs at once, each as wide as its text needs.
    Pages()->setPageTabVisible(Page(2), true);
    // A hidden tab has a null rectangle, so its width would be 0 and the comparison with its text
    // would fail.
    Pages()->setPageTabVisible(Page(3), true);
    Pages()->setVisible(true);
    QTabBar *bar = Pages()->tabBar();
    // With eliding on, a caption too long for its tab would be shortened with dots.
    EXPECT_EQ(bar->elideMode(), Qt::ElideNone);
    int total = 0;
    for (int i = 0; i < bar->count(); ++i) {
        const int need = QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i));
        EXPECT_GT(bar->tabRect(i).width(), need) << i;
        total += bar->tabRect(i).width();
    }
    // Tabs wider together than the widget would not all be in view at once.
    EXPECT_LE(total, Pages()->width());
    // Every page has room for its controls.
    for (int n = 1; n <= 3; ++n) {
        for (QWidget *child : Page(n)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // QRect::right is x + width - 1, hence the 1 taken off: on a page 300 wide, a control
            // at 200 and 100 wide ends at 299 and just fits.
            EXPECT_LE(child->geometry().right(), Page(n)->width() - 1) << child->objectName().toStdString();
            EXPECT_LE(child->geometry().bottom(), Page(n)->height() - 1) << child->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace talonar::test
