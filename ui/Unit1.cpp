#include "ui/Unit1.h"

#include <stdexcept>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "core/payment.h"
#include "core/texts.h"
#include "ui/form_activation.h"
#include "ui/message_box.h"
#include "ui/page_control.h"
#include "ui_Unit1.h"

namespace texts = talonar::core::texts;
using talonar::core::Choice;
using talonar::core::Indicator;
using talonar::core::Page;
using talonar::core::Text;
using talonar::ui::Guarded;

TForm1 *Form1 = nullptr;
std::uint8_t PortClosed = 1;

namespace {

QString Q(const std::string &utf8) { return QString::fromStdString(utf8); }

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
      workflow_(*this, [this](RetData *result) { PrinterResultsx(result); }),
      LastResult(workflow_.Results().LastResult),
      ErrorCount(workflow_.Results().ErrorCount),
      PortHandle(workflow_.PortHandle()) {
    Form1 = this;
    ui->setupUi(this);
    FillLists();
    // An ordinary application window with the small frame's look: caption and
    // close button only. A tool window would get no taskbar entry, and Qt
    // would not count it as a window whose closing may end the program.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormFont());
    setFixedSize(533, 407);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Blanks only: kept out of the form file, whose reader drops them.
    ui->Label11->setText(QString::fromLatin1(texts::kPortStateAtStart));
    for (QLabel *label : findChildren<QLabel *>()) {
        // On the button-face background Qt would draw labels in button text.
        label->setForegroundRole(QPalette::WindowText);
        label->adjustSize();
    }
    // Enter presses the focused button, as Space does.
    for (QPushButton *button : findChildren<QPushButton *>()) button->setAutoDefault(true);
    for (QWidget *page : {ui->TabSheet1, ui->TabSheet2, ui->TabSheet3}) {
        page->setBackgroundRole(QPalette::Button);
        page->setAutoFillBackground(true);
    }
    // Nothing is chosen until the window is first activated.
    ui->ComboBox2->setCurrentIndex(-1);
    ui->ComboBox1->setCurrentIndex(-1);
    ui->ComboBox3->setCurrentIndex(-1);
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
    Guarded([this] { workflow_.StartTraceFromEnvironment(); });
}

// The lists and the texts code changes, as the workflow writes them.
void TForm1::FillLists() {
    for (int i = 0; i < texts::kPortCount; ++i) ui->ComboBox2->addItem(Q(texts::PortItem(i)));
    for (const texts::Speed &speed : texts::Speeds()) ui->ComboBox1->addItem(Q(speed.item));
    for (const talonar::core::PaymentType &type : talonar::core::PaymentTypes())
        ui->ComboBox3->addItem(Q(type.item));
    ui->CheckBox1->setText(Q(texts::IndicatorText(Indicator::NoReceipt)));
    ui->CheckBox2->setText(Q(texts::IndicatorText(Indicator::Service)));
    ui->CheckBox3->setText(Q(texts::IndicatorText(Indicator::Fiscal)));
    ui->CheckBox4->setText(Q(texts::IndicatorText(Indicator::Refund)));
    for (Page page : {Page::Analysis, Page::Cancel, Page::Close})
        ui->PageControl1->setTabText(static_cast<int>(page), Q(texts::PageCaption(page)));
    setWindowTitle(Q(texts::kCaption));
    ui->Button2->setText(Q(texts::kConnect));
    ui->Label9->setText(Q(texts::CloseHeading(talonar::core::ReceiptKind::Fiscal)));
}

void TForm1::ConnectEvents() {
    auto click = [this](QPushButton *button, void (TForm1::*handler)(QObject *)) {
        connect(button, &QPushButton::clicked, this,
                [this, button, handler] { Guarded([&] { (this->*handler)(button); }); });
    };
    click(ui->Button1, &TForm1::Button1Click);
    click(ui->Button2, &TForm1::Button2Click);
    click(ui->Button3, &TForm1::Button3Click);
    click(ui->Button4, &TForm1::Button4Click);
    click(ui->Button5, &TForm1::Button5Click);
    click(ui->Button6, &TForm1::Button6Click);
    click(ui->Button7, &TForm1::Button7Click);
    connect(ui->PageControl1, &talonar::ui::PageControl::operatorChange, this,
            [this] { Guarded([&] { PageControl1Change(ui->PageControl1); }); });
    new talonar::ui::FirstActivation(this, [this] { Guarded([&] { FormActivate(this); }); });
}

void TForm1::FormActivate(QObject *) { workflow_.Start(); }

void TForm1::Button2Click(QObject *) {
    workflow_.ConnectOrDisconnect();
    PortClosed = workflow_.Connected() ? 0 : 1;
}

void TForm1::Button1Click(QObject *) { close(); }

void TForm1::Button3Click(QObject *) { workflow_.Analyse(); }

void TForm1::Button4Click(QObject *) { workflow_.Cancel(); }

// A change of tab is a refresh of the unpaid amount.
void TForm1::PageControl1Change(QObject *) { Recalculate(); }

void TForm1::Recalculate() { workflow_.Refresh(); }

void TForm1::Button5Click(QObject *) { workflow_.Pay(); }

void TForm1::Button6Click(QObject *) { workflow_.PayAndClose(); }

void TForm1::Button7Click(QObject *) { workflow_.Close(); }

void TForm1::PrinterResultsx(RetData *result) {
    if (result != nullptr) workflow_.Results().Receive(*result);
}

// --- The workflow's view ---

namespace {

QComboBox *ComboOf(Ui::TForm1 &ui, Choice choice) {
    switch (choice) {
    case Choice::Port: return ui.ComboBox2;
    case Choice::Speed: return ui.ComboBox1;
    case Choice::PaymentType: break;
    }
    return ui.ComboBox3;
}

QCheckBox *CheckOf(Ui::TForm1 &ui, Indicator indicator) {
    switch (indicator) {
    case Indicator::NoReceipt: return ui.CheckBox1;
    case Indicator::Service: return ui.CheckBox2;
    case Indicator::Fiscal: return ui.CheckBox3;
    case Indicator::Refund: break;
    }
    return ui.CheckBox4;
}

QLineEdit *EditOf(Ui::TForm1 &ui, Text which) {
    switch (which) {
    case Text::Accumulated: return ui.Edit1;
    case Text::Paid: return ui.Edit2;
    case Text::AnalysisStatus: return ui.Edit3;
    case Text::CancelStatus: return ui.Edit4;
    case Text::CloseStatus: return ui.Edit5;
    case Text::Unpaid: return ui.Edit6;
    case Text::AmountToPay: return ui.Edit7;
    case Text::CloseHeading:
    case Text::ConnectButton: break;
    }
    return nullptr;
}

QWidget *PageOf(Ui::TForm1 &ui, Page page) {
    switch (page) {
    case Page::Analysis: return ui.TabSheet1;
    case Page::Cancel: return ui.TabSheet2;
    case Page::Close: break;
    }
    return ui.TabSheet3;
}

}  // namespace

int TForm1::Selected(Choice choice) const {
    const QComboBox *box = ComboOf(*ui, choice);
    const int index = box->currentIndex();
    // A text typed over an editable box selects nothing.
    if (index >= 0 && box->isEditable() && box->currentText() != box->itemText(index)) return -1;
    return index;
}

void TForm1::Select(Choice choice, int item) { ComboOf(*ui, choice)->setCurrentIndex(item); }

void TForm1::EnableChoice(Choice choice, bool enabled) { ComboOf(*ui, choice)->setEnabled(enabled); }

std::string TForm1::TextOf(Text which) const {
    if (which == Text::CloseHeading) return ui->Label9->text().toStdString();
    if (which == Text::ConnectButton) return ui->Button2->text().toStdString();
    return EditOf(*ui, which)->text().toStdString();
}

void TForm1::SetText(Text which, const std::string &text) {
    if (which == Text::CloseHeading) return SetLabelText(ui->Label9, Q(text));
    if (which == Text::ConnectButton) return ui->Button2->setText(Q(text));
    EditOf(*ui, which)->setText(Q(text));
}

void TForm1::SetPortState(const std::string &text, talonar::core::Rgb colour) {
    SetLabelText(ui->Label11, Q(text));
    QPalette palette = ui->Label11->palette();
    palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    ui->Label11->setPalette(palette);
}

void TForm1::SetTicked(Indicator indicator, bool ticked) { CheckOf(*ui, indicator)->setChecked(ticked); }

bool TForm1::Ticked(Indicator indicator) const { return CheckOf(*ui, indicator)->isChecked(); }

void TForm1::EnableCancelButton(bool enabled) { ui->Button4->setEnabled(enabled); }

void TForm1::ShowPages(bool shown) { ui->PageControl1->setVisible(shown); }

void TForm1::ShowTab(Page page, bool shown) { ui->PageControl1->setPageTabVisible(PageOf(*ui, page), shown); }

void TForm1::SelectPage(Page page) { ui->PageControl1->setActivePage(PageOf(*ui, page)); }

Page TForm1::ActivePage() const {
    const QWidget *active = ui->PageControl1->activePage();
    if (active == ui->TabSheet2) return Page::Cancel;
    if (active == ui->TabSheet3) return Page::Close;
    return Page::Analysis;
}

void TForm1::ShowMessage(const std::string &text) { talonar::ui::ShowMessage(Q(text)); }

void TForm1::ShowError(const std::string &text) { talonar::ui::ShowException(std::runtime_error(text)); }

void TForm1::SetBusy(bool busy) {
    if (busy)
        busy_.emplace();
    else
        busy_.reset();
}
