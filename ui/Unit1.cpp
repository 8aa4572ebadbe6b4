#include "Unit1.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "core/form_controls.h"
#include "core/texts.h"
#include "form_activation.h"
#include "message_box.h"
#include "page_control.h"
#include "ui_Unit1.h"

namespace form = talonar::core::form;
namespace texts = talonar::core::texts;
using talonar::core::Choice;
using talonar::core::Indicator;
using talonar::core::Page;
using talonar::core::Text;

TForm1 *Form1 = nullptr;
std::uint8_t PortClosed = 1;

namespace {

QString Q(const std::string &utf8) { return QString::fromStdString(utf8); }

// The control the form file names so (core/form_controls.h).
template <typename Widget>
Widget *Named(const QWidget *form, const char *name) {
    auto *widget = form->findChild<Widget *>(QString::fromLatin1(name));
    if (widget == nullptr) throw std::logic_error(std::string("the form has no control ") + name);
    return widget;
}

void SetLabelText(QLabel *label, const QString &text) {
    label->setText(text);
    label->adjustSize();
}

QFont FormFont() {
    const QString family = QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))
                               ? QStringLiteral("MS Sans Serif")
                               : QStringLiteral("Liberation Sans");
    QFont font(family);
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TForm1>()),
      workflow_(*this, *this, PrinterResultsx) {
    Form1 = this;
    ui->setupUi(this);
    FillLists();
    // An ordinary application window with the small frame's look: caption and
    // close button only. A tool window would get no taskbar entry, and Qt
    // would not count it as a window whose closing may end the program.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormFont());
    setFixedSize(size());  // as the form file has it
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    for (QLabel *label : findChildren<QLabel *>()) {
        // On the button-face background Qt would draw labels in button text.
        label->setForegroundRole(QPalette::WindowText);
        label->adjustSize();
    }
    // The status lines are read, never typed in: Tab and a click pass them by.
    for (QLineEdit *line : findChildren<QLineEdit *>())
        if (line->isReadOnly()) line->setFocusPolicy(Qt::NoFocus);
    // Enter presses the focused button, as Space does.
    for (QPushButton *button : findChildren<QPushButton *>()) button->setAutoDefault(true);
    for (Page each : form::kPageOrder) {
        QWidget *page = Named<QWidget>(this, form::ControlOf(each));
        page->setBackgroundRole(QPalette::Button);
        page->setAutoFillBackground(true);
    }
    // Nothing is chosen until the window is first activated.
    for (Choice choice : form::kChoices) Named<QComboBox>(this, form::ControlOf(choice))->setCurrentIndex(-1);
    ui->Button2->setFocus();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    ConnectEvents();
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::StartTrace() {
    workflow_.Events().Guarded([this] { workflow_.StartTraceFromEnvironment(); });
}

// The lists and the texts code changes, as the workflow writes them: the
// form file leaves them empty.
void TForm1::FillLists() {
    for (Choice choice : form::kChoices) {
        auto *box = Named<QComboBox>(this, form::ControlOf(choice));
        for (const std::string &item : form::Items(choice, workflow_.Ports())) box->addItem(Q(item));
    }
    // An adapter's item is longer than the box, which shows its name; the
    // list drops as wide as its longest item.
    auto *ports = Named<QComboBox>(this, form::ControlOf(Choice::Port));
    const QFontMetrics metrics(FormFont());
    int widest = 0;
    for (int i = 0; i < ports->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(ports->itemText(i)));
    ports->view()->setMinimumWidth(widest + ports->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16);
    auto *pages = Named<talonar::ui::PageControl>(this, form::kPages);
    for (QWidget *widget : findChildren<QWidget *>()) {
        const char *text = form::StartText(widget->objectName().toStdString());
        if (text == nullptr) continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(Q(text));
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            button->setText(Q(text));
        else if (const int tab = pages->indexOf(widget); tab >= 0)
            pages->setTabText(tab, Q(text));
    }
    setWindowTitle(Q(texts::kCaption));
}

void TForm1::closeEvent(QCloseEvent *event) {
    if (workflow_.Events().MayClose(talonar::core::Gate::Closer::Operator))
        event->accept();
    else
        event->ignore();
}

void TForm1::CloseForTheSystem() {
    if (workflow_.Events().MayClose(talonar::core::Gate::Closer::System)) close();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (!workflow_.Events().DropsInput() || !watched->isWidgetType()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu: {
        auto *widget = static_cast<QWidget *>(watched);
        // Dropped, not queued: a press made while the line was busy must
        // not pay or cancel once it is free.
        if (widget == this || isAncestorOf(widget)) return true;
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ConnectEvents() {
    qApp->installEventFilter(this);
    auto click = [this](QPushButton *button, void (TForm1::*handler)(QObject *)) {
        connect(button, &QPushButton::clicked, this,
                [this, button, handler] { workflow_.Events().Event([&] { (this->*handler)(button); }); });
    };
    click(ui->Button1, &TForm1::Button1Click);
    click(ui->Button2, &TForm1::Button2Click);
    click(ui->Button3, &TForm1::Button3Click);
    click(ui->Button4, &TForm1::Button4Click);
    click(ui->Button5, &TForm1::Button5Click);
    click(ui->Button6, &TForm1::Button6Click);
    click(ui->Button7, &TForm1::Button7Click);
    connect(ui->PageControl1, &talonar::ui::PageControl::operatorChange, this,
            [this] { workflow_.Events().Event([&] { PageControl1Change(ui->PageControl1); }); });
    new talonar::ui::FirstActivation(this, [this] { workflow_.Events().Guarded([&] { FormActivate(this); }); });
}

void TForm1::FormActivate(QObject *) { workflow_.Start(); }

void TForm1::Button2Click(QObject *) {
    workflow_.ConnectOrDisconnect();
    PortHandle = workflow_.PortHandle();
    PortClosed = workflow_.Connected() ? 0 : 1;
}

void TForm1::Button1Click(QObject *) { close(); }

void TForm1::Button3Click(QObject *) { workflow_.Analyse(); }

// The error count starts at the press, so a press that sends nothing shows none.
void TForm1::Button4Click(QObject *) {
    ErrorCount = 0;
    workflow_.Cancel();
}

// A change of tab is a refresh of the unpaid amount.
void TForm1::PageControl1Change(QObject *) { Recalculate(); }

void TForm1::Recalculate() { workflow_.Refresh(); }

void TForm1::Button5Click(QObject *) {
    ErrorCount = 0;
    workflow_.Pay();
}

void TForm1::Button6Click(QObject *) {
    ErrorCount = 0;
    workflow_.PayAndClose();
}

void TForm1::Button7Click(QObject *) { workflow_.Close(); }

void TALONAR_CALL PrinterResultsx(RetData *result) {
    if (result == nullptr || Form1 == nullptr) return;
    // Kept before the error's box shows, which may run other events.
    Form1->LastResult = *result;
    if (Form1->workflow_.Receive(*result)) ++Form1->ErrorCount;
}

// --- The workflow's view ---

int TForm1::Selected(Choice choice) const { return Named<QComboBox>(this, form::ControlOf(choice))->currentIndex(); }

std::string TForm1::ChoiceText(Choice choice) const {
    return Named<QComboBox>(this, form::ControlOf(choice))->currentText().toStdString();
}

void TForm1::Select(Choice choice, int item) { Named<QComboBox>(this, form::ControlOf(choice))->setCurrentIndex(item); }

void TForm1::EnableChoice(Choice choice, bool enabled) {
    Named<QComboBox>(this, form::ControlOf(choice))->setEnabled(enabled);
}

std::string TForm1::TextOf(Text which) const {
    auto *widget = Named<QWidget>(this, form::ControlOf(which));
    if (auto *label = qobject_cast<QLabel *>(widget)) return label->text().toStdString();
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) return button->text().toStdString();
    return Named<QLineEdit>(this, form::ControlOf(which))->text().toStdString();
}

void TForm1::SetText(Text which, const std::string &text) {
    auto *widget = Named<QWidget>(this, form::ControlOf(which));
    if (auto *label = qobject_cast<QLabel *>(widget)) return SetLabelText(label, Q(text));
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) return button->setText(Q(text));
    auto *line = Named<QLineEdit>(this, form::ControlOf(which));
    line->setText(Q(text));
    // A status line shows its beginning; the amount keeps the caret after it.
    if (line->isReadOnly()) line->setCursorPosition(0);
}

void TForm1::SetPortState(const std::string &text, talonar::core::Rgb colour) {
    auto *label = Named<QLabel>(this, form::kPortState);
    SetLabelText(label, Q(text));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    label->setPalette(palette);
}

void TForm1::SetTicked(Indicator indicator, bool ticked) {
    Named<QCheckBox>(this, form::ControlOf(indicator))->setChecked(ticked);
}

bool TForm1::Ticked(Indicator indicator) const {
    return Named<QCheckBox>(this, form::ControlOf(indicator))->isChecked();
}

void TForm1::Enable(talonar::core::Button button, bool enabled) {
    Named<QPushButton>(this, form::ControlOf(button))->setEnabled(enabled);
}

void TForm1::ShowPages(bool shown) { Named<talonar::ui::PageControl>(this, form::kPages)->setVisible(shown); }

void TForm1::ShowTab(Page page, bool shown) {
    Named<talonar::ui::PageControl>(this, form::kPages)
        ->setPageTabVisible(Named<QWidget>(this, form::ControlOf(page)), shown);
}

void TForm1::SelectPage(Page page) {
    Named<talonar::ui::PageControl>(this, form::kPages)->setActivePage(Named<QWidget>(this, form::ControlOf(page)));
}

Page TForm1::ActivePage() const {
    const QWidget *active = Named<talonar::ui::PageControl>(this, form::kPages)->activePage();
    for (Page page : form::kPageOrder)
        if (active == Named<QWidget>(this, form::ControlOf(page))) return page;
    return Page::Analysis;
}

void TForm1::Focus(Text which) { Named<QWidget>(this, form::ControlOf(which))->setFocus(Qt::OtherFocusReason); }

void TForm1::Focus(talonar::core::Button button) {
    Named<QPushButton>(this, form::ControlOf(button))->setFocus(Qt::OtherFocusReason);
}

void TForm1::PumpUntil(const std::atomic<bool> &finished) {
    while (!finished.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Any posted event ends the wait for more events above.
void TForm1::Wake() { QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection); }

void TForm1::CloseWindow() { close(); }

void TForm1::DismissBox() {
    if (QWidget *box = QApplication::activeModalWidget()) box->close();
}

void TForm1::ShowBox(talonar::core::BoxKind kind, const std::string &text) { talonar::ui::ShowBox(kind, Q(text)); }

void TForm1::SetBusy(bool busy) {
    // A command starts the count afresh and ends with its refusal counted.
    ErrorCount = workflow_.ErrorCount();
    if (busy)
        busy_.emplace();
    else
        busy_.reset();
}
