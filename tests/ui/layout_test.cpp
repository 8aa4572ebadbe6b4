// The window as the operator first sees it: controls, texts, places, sizes,
// tab order, settings, and that no text is cut short.
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include "form_fixture.h"

namespace talonar::test {
namespace {

struct ControlRow {
    const char *name;
    const char *kind;  // Qt class of the control
    const char *parent;
    const char *text;
    int x, y, w, h;
};

const ControlRow kControls[] = {
    {"Label5", "QLabel", "TForm1", "Последовательный порт:", 16, 16, 128, 13},
    {"ComboBox2", "QComboBox", "TForm1", "", 176, 8, 89, 21},
    {"Label1", "QLabel", "TForm1", "Скорость:", 312, 16, 51, 13},
    {"ComboBox1", "QComboBox", "TForm1", "", 376, 8, 97, 21},
    {"Button2", "QPushButton", "TForm1", "Подключить", 24, 40, 75, 25},
    {"Label11", "QLabel", "TForm1", "                        ", 176, 48, 72, 13},
    {"Button1", "QPushButton", "TForm1", "Закрыть", 456, 376, 75, 25},
    {"PageControl1", "talonar::ui::PageControl", "TForm1", "", 8, 72, 521, 297},
    {"Button3", "QPushButton", "TabSheet1", "Определить состояние чека", 8, 16, 177, 25},
    {"CheckBox1", "QCheckBox", "TabSheet1", "Нет открытых чеков ", 56, 48, 153, 17},
    {"CheckBox2", "QCheckBox", "TabSheet1", "Открыт служебный (нефискальный ) чек", 56, 80, 241, 17},
    {"CheckBox3", "QCheckBox", "TabSheet1", "Открыт фискальный чек", 56, 112, 153, 17},
    {"CheckBox4", "QCheckBox", "TabSheet1", "Открыт возвратный чек", 56, 144, 217, 17},
    {"Label2", "QLabel", "TabSheet1", "Накоплено по чеку :   ", 16, 176, 111, 13},
    {"Edit1", "QLineEdit", "TabSheet1", "", 192, 168, 121, 21},
    {"Label3", "QLabel", "TabSheet1", "Оплачено по чеку:", 16, 208, 92, 13},
    {"Edit2", "QLineEdit", "TabSheet1", "", 192, 200, 121, 21},
    {"Edit3", "QLineEdit", "TabSheet1", "", 0, 240, 505, 21},
    {"Button4", "QPushButton", "TabSheet2", "Аннулировать чек", 16, 16, 137, 25},
    {"Edit4", "QLineEdit", "TabSheet2", "", 0, 240, 505, 21},
    {"Label9", "QLabel", "TabSheet3", "Фискальный чек", 8, 8, 102, 13},
    {"Label4", "QLabel", "TabSheet3", "Неоплаченная сумма:", 8, 120, 112, 13},
    {"Edit6", "QLineEdit", "TabSheet3", "", 128, 112, 121, 21},
    {"Label12", "QLabel", "TabSheet3", "Наличность в кассе: ", 272, 120, 108, 13},
    {"Edit8", "QLineEdit", "TabSheet3", "", 384, 112, 121, 21},
    {"Label6", "QLabel", "TabSheet3", "К оплате:", 16, 144, 58, 13},
    {"Label7", "QLabel", "TabSheet3", "Тип оплаты:", 8, 176, 62, 13},
    {"ComboBox3", "QComboBox", "TabSheet3", "", 88, 168, 153, 21},
    {"Label8", "QLabel", "TabSheet3", "Сумма к оплате:", 280, 176, 84, 13},
    {"Edit7", "QLineEdit", "TabSheet3", "", 384, 168, 121, 21},
    {"Button5", "QPushButton", "TabSheet3", "Оплатить", 128, 208, 75, 25},
    {"Button6", "QPushButton", "TabSheet3", "Оплатить и закрыть чек", 224, 208, 161, 25},
    {"Button7", "QPushButton", "TabSheet3", "Закрыть чек", 400, 208, 105, 25},
    {"Edit5", "QLineEdit", "TabSheet3", "", 0, 240, 505, 21},
};

const char *const kLabel10[] = {
    "Теперь, если Вы неудачно прошли этап аннулирования чека ",
    "(это возможно, если чек был не до конца оплачен - тогда его ",
    "уже нельзя аннулировать) попробуйте его закрыть, оплатив ",
    "остаток суммы. И учтите, что если в регистраторе не было ",
    "достаточно наличных при выполнении чека возврата, ",
    "то его можно оплатить только по безналу и без сдачи ",
    "(обналичивание не допуаскается).",
};

using LayoutTest = FormTest;

QString TextOf(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->isEditable() ? c->currentText() : QString();
    return QString();
}

TEST_F(LayoutTest, EveryControlHasItsKindParentTextPlaceAndSize) {
    for (const auto &row : kControls) {
        SCOPED_TRACE(row.name);
        QWidget *w = W<QWidget>(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), row.kind);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(w->pos(), QPoint(row.x, row.y));
        if (qobject_cast<QLabel *>(w) != nullptr) {
            // Labels size themselves to their text; bold ones come out
            // narrower here, plain ones within a few pixels.
            EXPECT_LE(w->width(), row.w + 3);
            if (!w->font().bold()) {
                EXPECT_GE(w->width(), row.w - 3);
            }
            EXPECT_EQ(w->height(), row.h);
        } else {
            EXPECT_EQ(w->size(), QSize(row.w, row.h));
        }
        if (qobject_cast<QComboBox *>(w) == nullptr) {
            EXPECT_EQ(TextOf(w), U(row.text));
        }
    }
}

TEST_F(LayoutTest, WindowFrameCaptionSizeFontAndColour) {
    EXPECT_EQ(form->windowTitle(), U("Утилита Talonar"));
    EXPECT_EQ(form->size(), QSize(533, 407));
    EXPECT_EQ(form->minimumSize(), QSize(533, 407));
    EXPECT_EQ(form->maximumSize(), QSize(533, 407));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);  // a taskbar entry, no owner
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->backgroundRole(), QPalette::Button);
    EXPECT_EQ(form->font().pixelSize(), 11);
    const QString family = QFontInfo(form->font()).family();
    EXPECT_TRUE(family == "MS Sans Serif" || family == "Liberation Sans") << family.toStdString();
    EXPECT_EQ(Button("Button3")->font(), form->font());  // inherited
    EXPECT_TRUE(Label("Label9")->font().bold());
    EXPECT_FALSE(Label("Label9")->font().underline());
    EXPECT_TRUE(Label("Label6")->font().bold());
    EXPECT_TRUE(Label("Label6")->font().underline());
    EXPECT_FALSE(Label("Label5")->font().bold());
    EXPECT_EQ(Label("Label9")->font().pixelSize(), 11);
}

TEST_F(LayoutTest, SettingsOfTheControls) {
    for (const char *name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"}) {
        EXPECT_TRUE(Edit(name)->isReadOnly()) << name;
    }
    EXPECT_FALSE(Edit("Edit7")->isReadOnly());
    EXPECT_FALSE(Edit("Edit8")->isReadOnly());
    for (const char *name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
        EXPECT_FALSE(Check(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Combo("ComboBox2")->isEditable());
    EXPECT_TRUE(Combo("ComboBox1")->isEditable());
    EXPECT_TRUE(Combo("ComboBox3")->isEditable());
    auto items = [](QComboBox *box) {
        QStringList list;
        for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
        return list;
    };
    EXPECT_EQ(items(Combo("ComboBox2")), QStringList({"COM1", "COM2", "COM3", "COM4", "COM5",
                                                      "COM6", "COM7", "COM8"}));
    EXPECT_EQ(items(Combo("ComboBox1")),
              QStringList({U("9600 бод"), U("19200 бод"), U("57600 бод"), U("115200 бод")}));
    EXPECT_EQ(items(Combo("ComboBox3")),
              QStringList({U("Наличные"), U("Чек"), U("Кредит"), U("Платежная карточка")}));
    ASSERT_EQ(Pages()->count(), 3);
    EXPECT_EQ(Pages()->tabText(0), U("Анализ открытого чека"));
    EXPECT_EQ(Pages()->tabText(1), U("Аннулирование чека"));
    EXPECT_EQ(Pages()->tabText(2), U("Закрытие чека"));
    EXPECT_EQ(Pages()->widget(0), Page(1));
    EXPECT_EQ(Pages()->widget(2), Page(3));
    EXPECT_TRUE(Edit("Edit3")->text().isEmpty());
}

TEST_F(LayoutTest, Label10ShowsSevenLines) {
    QLabel *label = Label("Label10");
    const QStringList lines = label->text().split('\n');
    ASSERT_EQ(lines.size(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i], U(kLabel10[i])) << i;
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->pos(), QPoint(176, 8));
    const QFontMetrics fm(label->font());
    EXPECT_GE(label->height(), 7 * fm.height());
    EXPECT_LE(label->height(), 91 + 2);
    for (const QString &line : lines) EXPECT_LE(fm.boundingRect(line).width(), label->width());
    EXPECT_LE(label->x() + label->width(), Page(3)->width());
}

TEST_F(LayoutTest, StartUpState) {
    EXPECT_FALSE(Pages()->isVisible());
    EXPECT_EQ(Combo("ComboBox2")->currentText(), "COM1");
    EXPECT_EQ(Combo("ComboBox1")->currentText(), U("19200 бод"));
    EXPECT_EQ(Combo("ComboBox1")->currentIndex(), 1);
    EXPECT_EQ(Label("Label11")->text(), QString(24, ' '));
    EXPECT_EQ(Button("Button2")->text(), U("Подключить"));
    EXPECT_EQ(QApplication::focusWidget(), Button("Button2"));
    EXPECT_EQ(PortClosed, 1);
    EXPECT_EQ(form->ErrorCount, 0);
    EXPECT_EQ(form->PortHandle, 0);
    EXPECT_EQ(form->LastResult.FieldCount, 0);
    EXPECT_EQ(form->LastResult.ErrorFlags, 0u);
    EXPECT_EQ(Form1, form.get());
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_TRUE(TakeCommands().empty());
    EXPECT_TRUE(Combo("ComboBox3")->currentText().isEmpty());
}

TEST_F(LayoutTest, TabOrderWithinEachParent) {
    const std::vector<std::vector<const char *>> groups = {
        {"Button2", "ComboBox2", "ComboBox1", "Button1", "PageControl1"},
        {"Button3", "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "Edit1", "Edit2", "Edit3"},
        {"Button4", "Edit4"},
        {"Edit5", "Edit6", "ComboBox3", "Edit7", "Button5", "Button6", "Button7", "Edit8"},
    };
    // The focus chain, from Button2 once round.
    QStringList chain;
    QWidget *start = Button("Button2");
    QWidget *w = start;
    do {
        chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    for (const auto &group : groups) {
        int last = -1;
        for (const char *name : group) {
            const int at = static_cast<int>(chain.indexOf(QString::fromLatin1(name)));
            ASSERT_GE(at, 0) << name;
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
        for (const QString &line : label->text().split('\n')) {
            EXPECT_LE(fm.boundingRect(line).width(), label->width());
        }
        EXPECT_GE(label->height(), fm.height() * static_cast<int>(label->text().count('\n') + 1));
        int room = label->parentWidget()->width();
        for (QWidget *other : label->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect g = other->geometry();
            const bool sameLine = g.top() < label->geometry().bottom() && g.bottom() > label->y();
            if (other != label && sameLine && g.left() > label->x()) room = std::min(room, g.left());
        }
        EXPECT_LE(label->x() + label->width(), room);
    }
    for (QCheckBox *box : form->findChildren<QCheckBox *>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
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
        option.editable = combo->isEditable();
        const QRect room =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            EXPECT_LE(QFontMetrics(combo->font()).horizontalAdvance(combo->itemText(i)), room.width())
                << combo->itemText(i).toStdString();
        }
    }
    // All three tabs at once, each as wide as its text needs.
    Pages()->setPageTabVisible(Page(2), true);
    Pages()->setPageTabVisible(Page(3), true);
    Pages()->setVisible(true);
    QTabBar *bar = Pages()->tabBar();
    EXPECT_EQ(bar->elideMode(), Qt::ElideNone);
    int total = 0;
    for (int i = 0; i < bar->count(); ++i) {
        const int need = QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i));
        EXPECT_GT(bar->tabRect(i).width(), need) << i;
        total += bar->tabRect(i).width();
    }
    EXPECT_LE(total, Pages()->width());
    // Every page has room for its controls.
    for (int n = 1; n <= 3; ++n) {
        for (QWidget *child : Page(n)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            EXPECT_LE(child->geometry().right(), Page(n)->width() - 1) << child->objectName().toStdString();
            EXPECT_LE(child->geometry().bottom(), Page(n)->height() - 1) << child->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace talonar::test
