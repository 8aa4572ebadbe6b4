#include "ui/Unit1.h"

#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "core/amount_text.h"
#include "core/flag_messages.h"
#include "core/payment.h"
#include "core/receipt_analysis.h"
#include "ui/busy_cursor.h"
#include "ui/form_activation.h"
#include "ui/message_box.h"
#include "ui/number_convert.h"
#include "ui/page_control.h"
#include "ui_Unit1.h"

using talonar::core::ReceiptKind;
using talonar::ui::BusyCursor;
using talonar::ui::EConvertError;
using talonar::ui::Guarded;
using talonar::ui::ShowMessage;
using talonar::ui::StrToFloat;
using talonar::ui::StrToInt;

TForm1 *Form1 = nullptr;
std::uint8_t PortClosed = 1;

namespace {

QString Q(const char *utf8) { return QString::fromUtf8(utf8); }

// A field the answer did not carry reads as empty: slots past FieldCount
// may still point into an earlier answer.
std::string Field(const RetData &result, int index) {
    if (index < 0 || index >= result.FieldCount || index >= 20) return {};
    const char *text = result.Fields[index];
    return text != nullptr ? std::string(text) : std::string();
}

std::int32_t FieldAmount(const RetData &result, int index) {
    const std::string text = Field(result, index);
    return text.empty() ? 0 : StrToInt(text);
}

// The shared display rule, as the window's text.
QString AmountText(const std::string &text) {
    return QString::fromLatin1(talonar::core::AmountText(text));
}

QString UnpaidText(std::int64_t kopecks) { return QString::fromLatin1(talonar::core::UnpaidText(kopecks)); }

// Selected item of a combo box; a text typed over an editable one selects
// nothing.
int ItemIndex(const QComboBox *box) {
    const int index = box->currentIndex();
    if (index >= 0 && box->isEditable() && box->currentText() != box->itemText(index)) return -1;
    return index;
}

void SetLabelText(QLabel *label, const QString &text) {
    label->setText(text);
    label->adjustSize();
}

void SetLabelColour(QLabel *label, const QColor &colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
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

TForm1::TForm1(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TForm1>()) {
    Form1 = this;
    ui->setupUi(this);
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
    ui->Label11->setText(QString(24, QLatin1Char(' ')));
    for (QLabel *label : findChildren<QLabel *>()) {
        // On the button-face background Qt would draw labels in button text.
        label->setForegroundRole(QPalette::WindowText);
        label->adjustSize();
    }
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

bool TForm1::CommandFailed(const std::function<std::int32_t()> &command) {
    ErrorCount = 0;
    std::int32_t sent;
    {
        BusyCursor busy;
        sent = command();
    }
    // Refused by the link: nothing went out, so nothing succeeded.
    if (sent == -1) ++ErrorCount;
    return ErrorCount > 0;
}

void TForm1::FormActivate(QObject *) {
    talonar::ui::SetDecimalSeparator('.');
    ui->PageControl1->setVisible(false);
    ui->ComboBox2->setCurrentIndex(0);
    ui->ComboBox1->setCurrentIndex(1);
}

void TForm1::Button2Click(QObject *) {
    if (PortClosed == 1) {
        std::uint32_t baud;
        switch (ItemIndex(ui->ComboBox1)) {
        case 0: baud = 9600; break;
        case 1: baud = 19200; break;
        case 2: baud = 57600; break;
        case 3: baud = 115200; break;
        default: return;
        }
        PortHandle = OpenPort(ui->ComboBox2->currentIndex() + 1, baud);
        if (PortHandle == -1) {
            ShowMessage(Q("Невозможно подключить порт"));
            return;
        }
        ui->PageControl1->setVisible(true);
        ui->PageControl1->setPageTabVisible(ui->TabSheet2, false);
        ui->PageControl1->setPageTabVisible(ui->TabSheet3, false);
        ui->ComboBox2->setEnabled(false);
        ui->ComboBox1->setEnabled(false);
        ui->Button2->setText(Q("Отключить"));
        PortClosed = 0;
        SetLabelText(ui->Label11, Q("Порт подключен !"));
        SetLabelColour(ui->Label11, QColor(0, 128, 0));
        ui->CheckBox1->setChecked(false);
        ui->CheckBox2->setChecked(false);
        ui->CheckBox3->setChecked(false);
        ui->CheckBox4->setChecked(false);
        ui->Edit1->setText(QString());
        ui->Edit2->setText(QString());
        ui->Edit3->setText(QString());
    } else {
        ClosePort();
        ui->Button2->setText(Q("Подключить"));
        ui->PageControl1->setVisible(false);
        ui->PageControl1->setPageTabVisible(ui->TabSheet2, false);
        ui->PageControl1->setPageTabVisible(ui->TabSheet3, false);
        ui->ComboBox2->setEnabled(true);
        ui->ComboBox1->setEnabled(true);
        PortClosed = 1;
        SetLabelText(ui->Label11, Q("Порт отключен !"));
        SetLabelColour(ui->Label11, QColor(255, 0, 0));
    }
}

void TForm1::Button1Click(QObject *) { close(); }

void TForm1::AnalysisFailed() {
    ShowMessage(Q("Ошибка регистратора"));
    ui->Edit3->setText(Q("Ошибка регистратора - продолжение невозможно!"));
}

void TForm1::Button3Click(QObject *) {
    auto *pages = ui->PageControl1;
    if (CommandFailed([] { return GetTransactionStatus(nullptr, PrinterResultsx, 0, 1); })) {
        AnalysisFailed();
        return;
    }
    ui->Edit1->setText(AmountText(Field(LastResult, 2)));
    ui->Edit2->setText(AmountText(Field(LastResult, 3)));
    if (CommandFailed([] { return ItemInfo(nullptr, PrinterResultsx, 0); })) {
        AnalysisFailed();
        return;
    }
    if (CommandFailed([] { return GetRegistrarStatus(nullptr, PrinterResultsx, 0, 1); })) {
        AnalysisFailed();
        return;
    }
    const std::uint32_t flags = LastResult.ErrorFlags;
    // Offers the tabs and the cancel button as the decision allows.
    auto offer = [&](const talonar::core::Verdict &verdict) {
        pages->setPageTabVisible(ui->TabSheet2, verdict.canCancel);
        pages->setPageTabVisible(ui->TabSheet3, verdict.canClose);
        ui->Edit3->setText(Q(verdict.advice));
        if (verdict.canCancel) ui->Button4->setEnabled(true);
    };

    if (talonar::core::ServiceReceiptOpen(flags)) {
        ui->CheckBox2->setChecked(true);
        const auto verdict = talonar::core::Decide(ReceiptKind::Service, true);
        ui->Edit1->setText(QString());
        ui->Edit2->setText(QString());
        offer(verdict);
    } else {
        ui->CheckBox2->setChecked(false);
    }

    // Both a service and a fiscal bit: the fiscal block's paid-amount test
    // meets the emptied Edit2 and stops on the conversion error.
    const ReceiptKind fiscal = talonar::core::FiscalKindOf(flags);
    if (fiscal == ReceiptKind::Refund) {
        SetLabelText(ui->Label9, Q("Возвратный чек"));
        ui->CheckBox4->setChecked(true);
        offer(talonar::core::Decide(fiscal, StrToFloat(ui->Edit2->text()) == 0));
    } else {
        ui->CheckBox4->setChecked(false);
    }

    if (fiscal == ReceiptKind::Fiscal) {
        SetLabelText(ui->Label9, Q("Фискальный чек"));
        ui->CheckBox3->setChecked(true);
        offer(talonar::core::Decide(fiscal, StrToFloat(ui->Edit2->text()) == 0));
    } else {
        ui->CheckBox3->setChecked(false);
    }

    if (!ui->CheckBox2->isChecked() && !ui->CheckBox3->isChecked() && !ui->CheckBox4->isChecked()) {
        ui->CheckBox1->setChecked(true);
        offer(talonar::core::Decide(ReceiptKind::None, true));
        ui->Edit1->setText(QString());
        ui->Edit2->setText(QString());
    } else {
        ui->CheckBox1->setChecked(false);
    }
}

void TForm1::Button4Click(QObject *) {
    ErrorCount = 0;
    if (ui->CheckBox2->isChecked()) {
        if (CommandFailed([] { return CloseNonFiscalReceipt(nullptr, PrinterResultsx, 0); })) {
            ShowMessage(Q("Ошибка регистратора"));
            ui->Edit4->setText(Q("Ошибка регистратора - обратитесь в сервис !"));
            ui->PageControl1->setPageTabVisible(ui->TabSheet3, true);
        } else {
            ui->Edit4->setText(Q("Успешно !"));
            ui->Button4->setEnabled(false);
        }
    } else {
        if (CommandFailed([] { return CancelReceipt(nullptr, PrinterResultsx, 0); })) {
            const QString text = Q("Чек невозможно аннулировать! Только закрыть");
            ui->Edit4->setText(text);
            ShowMessage(text);
            ui->PageControl1->setPageTabVisible(ui->TabSheet3, true);
            ui->PageControl1->setPageTabVisible(ui->TabSheet2, false);
            ui->PageControl1->setActivePage(ui->TabSheet3);
        } else {
            ui->Edit4->setText(Q("Успешно аннулирован!"));
            ui->Button4->setEnabled(false);
        }
    }
}

void TForm1::PageControl1Change(QObject *) { Recalculate(); }

void TForm1::Recalculate() {
    if (ui->PageControl1->activePage() == ui->TabSheet2) return;
    if (CommandFailed([] { return GetTransactionStatus(nullptr, PrinterResultsx, 0, 1); })) {
        ShowMessage(Q("Ошибка регистратора"));
        ui->Edit3->setText(Q("Ошибка получения информации о чеке!"));
        ui->PageControl1->setActivePage(ui->TabSheet1);
        return;
    }
    const std::int32_t accumulated = FieldAmount(LastResult, 2);
    const std::int32_t paid = FieldAmount(LastResult, 3);
    const std::int64_t unpaid = std::int64_t{accumulated} - paid;
    ui->Edit6->setText(UnpaidText(unpaid));
    ui->Edit7->setText(ui->Edit6->text());
    ui->ComboBox3->setCurrentIndex(0);
    ui->Edit1->setText(QString());
    ui->Edit2->setText(QString());
    ui->Edit3->setText(QString());
    ui->CheckBox1->setChecked(false);
    ui->CheckBox2->setChecked(false);
    ui->CheckBox3->setChecked(false);
    ui->CheckBox4->setChecked(false);
}

char TForm1::PaymentLetter() const { return talonar::core::PaymentLetterOfItem(ItemIndex(ui->ComboBox3)); }

double TForm1::AmountToPay() const {
    const QString text = ui->Edit7->text();
    const double amount = StrToFloat(text);
    if (!talonar::core::PaymentAmountFits(amount)) {
        throw EConvertError("'" + text.toStdString() + "' is not a valid floating point value");
    }
    return amount;
}

bool TForm1::PaymentFailed() {
    ErrorCount = 0;
    const char letter = PaymentLetter();
    const double amount = AmountToPay();
    if (CommandFailed([&] { return ReceiptTotal(nullptr, PrinterResultsx, 0, "", letter, amount); })) {
        ShowMessage(Q("Ошибка регистратора"));
        ui->Edit5->setText(Q("Ошибка оплаты. Можете попробовать ещё раз."));
        return true;
    }
    return false;
}

void TForm1::Button5Click(QObject *) {
    if (PaymentFailed()) return;
    ShowMessage(Q("Успешно"));
    ui->Edit5->setText(Q("Оплата проведена!"));
    Recalculate();
    ui->PageControl1->setPageTabVisible(ui->TabSheet3, true);
    ui->PageControl1->setPageTabVisible(ui->TabSheet2, false);
}

void TForm1::Button6Click(QObject *) {
    if (PaymentFailed()) return;  // the receipt is not closed
    Recalculate();
    CloseReceipt();  // sent whatever the refresh did
}

void TForm1::Button7Click(QObject *) { CloseReceipt(); }

void TForm1::CloseReceipt() {
    if (CommandFailed([] { return CloseFiscalReceipt(nullptr, PrinterResultsx, 0); })) {
        ShowMessage(Q("Ошибка регистратора"));
        ui->Edit5->setText(Q("Ошибка закрытия чека"));
    } else {
        ShowMessage(Q("Успешно"));
        ui->Edit5->setText(Q("Оплата проведена, чек закрыт!"));
    }
}

void PrinterResultsx(RetData *result) {
    if (Form1 == nullptr || result == nullptr) return;
    Form1->LastResult = *result;
    if (const char *message = talonar::core::FlagMessageOf(result->ErrorFlags)) {
        ShowMessage(QString::fromUtf8(message));
        ++Form1->ErrorCount;
    }
}
