// Payment, closing and the refresh of the unpaid amount on tab changes.
#include "form_fixture.h"

namespace talonar::test {
namespace {

class PaymentTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Connect();
    }
    // An open fiscal receipt with something paid, on the closing page.
    void OpenClosingPage(long accumulated, long paid) {
        sim->setReceipt(Receipt::Fiscal, accumulated, paid);
        Analyse();
        ASSERT_TRUE(TabShown(3));
        PickTab(3);
        TakeCommands();
        TakeBoxes();
    }
    void TypeAmount(const char *text) {
        QLineEdit *edit = Edit("Edit7");
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
};

TEST_F(PaymentTest, UnpaidAmountShownAndOffered) {
    const std::pair<long, const char *> cases[] = {
        {0, "0.00"}, {7, "0.07"}, {45, "0.45"}, {100, "1.00"}, {12345, "123.45"},
        {-7, "-0.07"}, {-45, "-0.45"}, {-150, "-1.50"},  // paid above accumulated
        {3000000000, "30000000.00"},                      // past 32 bits of kopecks
    };
    for (auto [unpaid, shown] : cases) {
        SCOPED_TRACE(unpaid);
        sim->setReceipt(Receipt::Fiscal, 20000 + unpaid, 20000);
        Analyse();
        Combo("ComboBox3")->setCurrentIndex(2);
        PickTab(3);
        EXPECT_EQ(Edit("Edit6")->text(), shown);
        EXPECT_EQ(Edit("Edit7")->text(), shown);
        EXPECT_EQ(Combo("ComboBox3")->currentText(), U("Наличные"));
        for (const char *e : {"Edit1", "Edit2", "Edit3"}) EXPECT_TRUE(Edit(e)->text().isEmpty()) << e;
        for (const char *c : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
            EXPECT_FALSE(Check(c)->isChecked()) << c;
        }
        EXPECT_TRUE(TabShown(3));  // the refresh leaves the tabs alone
        PickTab(1);
    }
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(PaymentTest, TheOfferedAmountGoesOutAsShown) {
    struct Case {
        const char *name;
        long accumulated, paid;
        const char *offered;
        const char *data;
    };
    const Case cases[] = {
        {"positive", 12345, 5000, "73.45", "\tP73.45"},
        {"one kopeck", 12345, 12344, "0.01", "\tP0.01"},
        {"thirty million", 3000000000, 0, "30000000.00", "\tP30000000.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(OpenClosingPage(c.accumulated, c.paid));
        ASSERT_EQ(Edit("Edit7")->text(), c.offered);
        // Edit8 is never read.
        Edit("Edit8")->clear();
        QTest::keyClicks(Edit("Edit8"), "123");
        Click("Button5");
        // The totals read just before it, the payment, the refresh.
        EXPECT_EQ(TakeData(), (std::vector<std::string>{"T", c.data, "T"}));
        EXPECT_EQ(sim->paid(), c.accumulated);
        EXPECT_EQ(Edit("Edit8")->text(), "123");
    }
}

TEST_F(PaymentTest, TabChangesRefreshExceptToTheCancelPage) {
    sim->setReceipt(Receipt::Fiscal, 12345, 0);
    Analyse();
    TakeCommands();
    PickTab(2);
    EXPECT_TRUE(TakeCommands().empty());
    EXPECT_TRUE(Check("CheckBox3")->isChecked());  // nothing changed
    EXPECT_EQ(Edit("Edit1")->text(), "123.45");

    PickTab(1);
    EXPECT_EQ(TakeCommands(), std::vector<int>{76});
    EXPECT_FALSE(Check("CheckBox3")->isChecked());
    EXPECT_TRUE(Edit("Edit1")->text().isEmpty());

    // Keyboard picks count as the operator's too.
    QWidget *inPage = Button("Button3");
    inPage->setFocus();
    QTest::keyClick(inPage, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(OnShow(2));
    EXPECT_TRUE(TakeCommands().empty());
    QTest::keyClick(Button("Button4"), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(OnShow(3));
    EXPECT_EQ(TakeCommands(), std::vector<int>{76});
    QTest::keyClick(Button("Button5"), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(OnShow(2));
    EXPECT_TRUE(TakeCommands().empty());
    EXPECT_EQ(Edit("Edit6")->text(), "123.45");
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(PaymentTest, RefusedRefreshGoesBackToTheAnalysisPage) {
    OpenClosingPage(12345, 5000);
    PickTab(1);
    Edit("Edit6")->setText("kept");
    StatusNext(76, NotAllowed());
    PickTab(3);
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Команда не разрешена"), U("Ошибка регистратора")}));
    EXPECT_EQ(Edit("Edit3")->text(), U("Ошибка получения информации о чеке!"));
    EXPECT_TRUE(OnShow(1));
    EXPECT_EQ(Edit("Edit6")->text(), "kept");
    EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 76}));  // no refresh on the way back
}

TEST_F(PaymentTest, PayWithEachPaymentType) {
    struct Case {
        int item;  // -1: an item's text typed over the box, in capitals, blanks around
        const char *amount;
        long kopecks;
        const char *data;
    };
    const Case cases[] = {
        {0, "12.5", 1250, "\tP12.50"}, {1, "12.5", 1250, "\tC12.50"}, {2, "12.5", 1250, "\tN12.50"},
        {3, "12.5", 1250, "\tD12.50"}, {-1, "1", 100, "\tP1.00"},
        {0, "7,25", 725, "\tP7.25"},  // the comma of the operator's keyboard
    };
    OpenClosingPage(1000000, 5000);
    long paid = 5000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        PickTab(1);
        PickTab(3);
        TakeCommands();
        QComboBox *type = Combo("ComboBox3");
        if (c.item >= 0) {
            type->setCurrentIndex(c.item);
        } else {
            type->lineEdit()->selectAll();
            // QTest types Latin only: the text as a keyboard layout would leave it.
            type->lineEdit()->insert(U(" НАЛИЧНЫЕ "));
        }
        TypeAmount(c.amount);
        Click("Button5");
        EXPECT_EQ(TakeData(), (std::vector<std::string>{"T", c.data, "T"}));
        EXPECT_EQ(TakeBoxes(), QStringList{U("Успешно")});
        EXPECT_EQ(Edit("Edit5")->text(), U("Оплата проведена!"));
        EXPECT_TRUE(TabShown(3));
        EXPECT_FALSE(TabShown(2));
        paid += c.kopecks;
        EXPECT_EQ(sim->paid(), paid);
    }
    EXPECT_EQ(Edit("Edit6")->text(), "9891.75");
    // A text that is no item pays nothing, never cash by default.
    QComboBox *type = Combo("ComboBox3");
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "barter");
    TypeAmount("1");
    Click("Button5");
    EXPECT_TRUE(TakeData().empty());
    EXPECT_EQ(TakeBoxes(), QStringList{U("error: Неверный тип оплаты «barter»: выберите из списка")});
    EXPECT_EQ(sim->paid(), paid);
}

TEST_F(PaymentTest, AmountThatDoesNotConvertSendsNothing) {
    OpenClosingPage(12345, 5000);
    Edit("Edit5")->setText("earlier");
    // Texts that are no whole kopecks above zero: the error box names what
    // was typed, and nothing goes out.
    const std::pair<const char *, const char *> refused[] = {
        {"", "это не сумма"},
        {"abc", "это не сумма"},
        {"1,2.5", "это не сумма"},  // a comma is the decimal mark only without a point
        {"1,2,5", "это не сумма"},
        {"0", "сумма должна быть больше нуля"},
        {"-1.50", "сумма должна быть больше нуля"},
        {"99.999", "доли копейки не оплачиваются (не более двух знаков после точки)"},
        {"1e90", "слишком много цифр"},
    };
    for (const auto &[text, why] : refused) {
        for (const char *button : {"Button5", "Button6"}) {
            SCOPED_TRACE(std::string(text) + " " + button);
            TypeAmount(text);
            form->ErrorCount = 4;
            Click(button);
            EXPECT_EQ(TakeBoxes(),
                      QStringList{"error: " + U("Неверная сумма оплаты \"") + U(text) + "\": " + U(why)});
            EXPECT_TRUE(TakeCommands().empty());
            EXPECT_EQ(Edit("Edit5")->text(), "earlier");
            EXPECT_EQ(form->ErrorCount, 0);
        }
    }
}

TEST_F(PaymentTest, OutcomeOfEachButton) {
    struct Case {
        const char *name;
        long paid;  // of 123.45
        const char *button;
        Line line;  // what happens to `command`
        int command;
        std::vector<int> sent;
        QStringList boxes;
        QString edit5;
        const char *edit6;
        int onShow;
        QString edit3;
        Receipt left;  // the registrar's receipt afterwards
        int skip = 0;  // answers to `command` that pass before `line` applies
        const char *statusAnswer = nullptr;  // every 76's data; nullptr: the registrar's own
    };
    const QString payFailed = U("Ошибка оплаты. Можете попробовать ещё раз.");
    const QString closeFailed = U("Ошибка закрытия чека");
    const QString closed = U("Оплата проведена, чек закрыт!");
    const QString paidOnly = U("Оплата проведена!");
    const QString refreshFailed = U("Ошибка получения информации о чеке!");
    const QString notSentClosed = U("Оплата не отправлена: чек уже закрыт.");
    const QString notSentUnread =
        U("Оплата не отправлена: суммы чека не прочитаны. Определите состояние чека ещё раз.");
    const QStringList refused = {U("Команда не разрешена"), U("Ошибка регистратора")};
    const QStringList nak = {U("Ошибка приема команды"), U("Ошибка регистратора")};
    const QStringList success = {U("Успешно")};
    // The link's refusals come without the callback's message and never
    // read as a success.
    const QStringList linkRefused = {U("Ошибка регистратора")};
    const Case cases[] = {
        // Every payment reads the totals (76) just before it.
        {"pay refused", 5000, "Button5", Line::Refuses, 53, {76, 53}, refused, payFailed, "73.45", 3, "",
         Receipt::Fiscal},
        {"pay with the totals before it refused by the link", 5000, "Button5", Line::Closed, 0, {}, linkRefused,
         "earlier", "73.45", 1, refreshFailed, Receipt::Fiscal},
        {"pay with the totals before it refused", 5000, "Button5", Line::Naks, 76, {76}, nak, "earlier", "73.45", 1,
         refreshFailed, Receipt::Fiscal},
        {"pay into a receipt closed meanwhile", 5000, "Button5", Line::Answers, 0, {76}, {notSentClosed},
         notSentClosed, "73.45", 3, "", Receipt::Fiscal, 0, "0,0,0,0"},
        {"pay with the totals before it no numbers", 5000, "Button5", Line::Garbled, 76, {76}, {notSentUnread},
         notSentUnread, "73.45", 3, "", Receipt::Fiscal},
        {"pay with the totals before it missing", 5000, "Button6", Line::Answers, 0, {76}, {notSentUnread},
         notSentUnread, "73.45", 3, "", Receipt::Fiscal, 0, "1,1"},
        // Paid, then the refresh fails: told first, and the amount just paid
        // is not offered again.
        {"pay with a refused refresh", 5000, "Button5", Line::Naks, 76, {76, 53, 76},
         {U("Успешно"), U("Ошибка приема команды"), U("Ошибка регистратора")}, paidOnly, "", 1, refreshFailed,
         Receipt::Fiscal, 1},
        // Closed: nothing is left to pay, so no amount is offered.
        {"pay and close", 5000, "Button6", Line::Answers, 0, {76, 53, 76, 56}, success, closed, "", 3, "",
         Receipt::None},
        {"pay and close with a refused payment does not close", 5000, "Button6", Line::Refuses, 53, {76, 53},
         refused, payFailed, "73.45", 3, "", Receipt::Fiscal},
        {"pay and close with a refused refresh still closes", 5000, "Button6", Line::Naks, 76, {76, 53, 76, 56},
         {U("Ошибка приема команды"), U("Ошибка регистратора"), U("Успешно")}, closed, "", 1, refreshFailed,
         Receipt::None, 1},
        {"pay and close with no numbers in the refresh still closes", 5000, "Button6", Line::Garbled, 76,
         {76, 53, 76, 56}, success, closed, "", 3, "", Receipt::None, 1},
        {"pay and close with the close refused", 5000, "Button6", Line::Refuses, 56, {76, 53, 76, 56}, refused,
         U("Оплата проведена! Ошибка закрытия чека"), "0.00", 3, "", Receipt::Fiscal},
        {"pay and close refused by the link", 5000, "Button6", Line::Closed, 0, {}, linkRefused, "earlier",
         "73.45", 1, refreshFailed, Receipt::Fiscal},
        {"close", 12345, "Button7", Line::Answers, 0, {56}, success, closed, "", 3, "", Receipt::None},
        {"close of a receipt not fully paid", 5000, "Button7", Line::Answers, 0, {56}, refused, closeFailed,
         "73.45", 3, "", Receipt::Fiscal},
        {"close refused by the link", 12345, "Button7", Line::Closed, 0, {}, linkRefused, closeFailed, "0.00", 3,
         "", Receipt::Fiscal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(OpenClosingPage(12345, c.paid));
        Edit("Edit5")->setText("earlier");
        if (c.statusAnswer != nullptr) sim->overrideAnswer(76, c.statusAnswer);
        Upset(c.line, c.command, c.skip);

        Click(c.button);
        EXPECT_EQ(TakeCommands(), c.sent);
        EXPECT_EQ(TakeBoxes(), c.boxes);
        EXPECT_EQ(Edit("Edit5")->text(), c.edit5);
        EXPECT_EQ(Edit("Edit6")->text(), c.edit6);
        // Never more offered than the unpaid amount on show.
        EXPECT_EQ(Edit("Edit7")->text(), c.edit6);
        EXPECT_TRUE(OnShow(c.onShow));
        EXPECT_EQ(Edit("Edit3")->text(), c.edit3);
        // Something is paid: the cancellation is not offered, and none of
        // these outcomes offers it again.
        EXPECT_TRUE(TabShown(3));
        EXPECT_FALSE(TabShown(2));
        EXPECT_EQ(sim->receipt(), c.left);
    }
}

// The amount is held against the totals read just before the payment, not
// against what the page showed: here 100.00 was keyed on the registrar
// since, leaving 23.45 unpaid.
TEST_F(PaymentTest, AmountCheckedAgainstTheReceiptAsItIsNow) {
    struct Case {
        const char *button;
        int item;  // payment type
        const char *amount;
        std::vector<std::string> sent;
        QStringList boxes;
        long paid;  // afterwards
    };
    const QString above = U("больше неоплаченной суммы 23.45; сдача выдаётся только с наличных");
    const QString below = U("меньше неоплаченной суммы 23.45, чек не закроется");
    const Case cases[] = {
        {"Button5", 2, "23.46", {"T"}, {"error: " + U("Неверная сумма оплаты \"23.46\": ") + above}, 10000},
        {"Button5", 1, "73.45", {"T"}, {"error: " + U("Неверная сумма оплаты \"73.45\": ") + above}, 10000},
        {"Button6", 0, "23.44", {"T"}, {"error: " + U("Неверная сумма оплаты \"23.44\": ") + below}, 10000},
        // Non-cash up to the unpaid amount, and cash above it (change), go out.
        {"Button5", 3, "23.45", {"T", "\tD23.45", "T"}, {U("Успешно")}, 12345},
        {"Button5", 0, "73.45", {"T", "\tP73.45", "T"}, {U("Успешно. Сдача: 50.00")}, 17345},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.amount);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(OpenClosingPage(12345, 0));
        ASSERT_EQ(Edit("Edit6")->text(), "123.45");
        sim->setReceipt(Receipt::Fiscal, 12345, 10000);
        Edit("Edit5")->setText("earlier");
        Combo("ComboBox3")->setCurrentIndex(c.item);
        TypeAmount(c.amount);

        Click(c.button);
        EXPECT_EQ(TakeData(), c.sent);
        EXPECT_EQ(TakeBoxes(), c.boxes);
        EXPECT_EQ(sim->paid(), c.paid);
        if (c.sent.size() == 1) {
            // Refused: the page as it was, the amount kept to be corrected.
            EXPECT_EQ(Edit("Edit5")->text(), "earlier");
            EXPECT_EQ(Edit("Edit7")->text(), c.amount);
            EXPECT_TRUE(Button(c.button)->isEnabled());
        }
    }
}

// A payment whose answer is lost and whose outcome the totals read back do
// not tell: one warning, no retry, no refresh, no close; nothing on the
// page offers to pay again, and the keyboard is left on the amount.
TEST_F(PaymentTest, UnknownOutcomeHoldsThePayment) {
    struct Cause {
        const char *name;
        const char *button;
        const char *readBack;  // the data of the 76 after the lost answer; nullptr: lost too
    };
    const Cause causes[] = {
        {"read-back lost", "Button5", nullptr},
        {"read-back lost", "Button6", nullptr},
        {"receipt closed", "Button6", "0,0,0,0"},
        {"paid grew by another amount", "Button5", "1,1,12345,6000"},
        {"accumulated changed", "Button6", "1,1,20000,12345"},
        {"paid amount missing", "Button5", "1,1,12345"},
    };
    const QString headline =
        U("Оплата не подтверждена! Проверьте оплаченную сумму на регистраторе, прежде чем платить ещё раз.");
    for (const Cause &c : causes) {
        SCOPED_TRACE(std::string(c.button) + ", " + c.name);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ShortWait();
        ASSERT_NO_FATAL_FAILURE(OpenClosingPage(12345, 5000));
        Edit("Edit5")->setText("earlier");
        FailNext(53, FaultKind::Mute);
        if (c.readBack != nullptr)
            AnswerNext(76, c.readBack, 1);
        else
            FailNext(76, FaultKind::Silence, 1, 1);

        // Pressed from the keyboard: Enter on the focused button.
        Button(c.button)->setFocus();
        QTest::keyClick(Button(c.button), Qt::Key_Return);
        EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 53, 76}));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, BoxKind::Warning);
        EXPECT_TRUE(boxes[0].text.startsWith(headline + "\n\n")) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains("73.45")) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(U("Оплачено до этой оплаты: 50.00."))) << boxes[0].text.toStdString();
        TakeBoxes();
        EXPECT_EQ(Edit("Edit5")->text(), headline);
        // What is left unpaid is not known either.
        EXPECT_TRUE(Edit("Edit6")->text().isEmpty());
        EXPECT_TRUE(Edit("Edit7")->text().isEmpty());
        EXPECT_FALSE(Button("Button5")->isEnabled());
        EXPECT_FALSE(Button("Button6")->isEnabled());
        EXPECT_TRUE(Button("Button7")->isEnabled());
        EXPECT_TRUE(OnShow(3));
        ASSERT_EQ(QApplication::focusWidget(), Edit("Edit7"));

        // Enter, Space and clicks: nothing goes out, nothing is told.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(Button("Button5"), Qt::Key_Space);
        Click("Button5");
        Click("Button6");
        EXPECT_TRUE(TakeCommands().empty());
        EXPECT_TRUE(TakeBoxes().isEmpty());
    }
}

// Only amounts read anew give the payment buttons back: a refresh or an
// analysis that read both amounts, not one that failed or read no numbers.
TEST_F(PaymentTest, PaymentButtonsBackOnlyWithAmountsReadAnew) {
    ShortWait();
    auto holdPayment = [this] {
        FailNext(53, FaultKind::Mute);
        AnswerNext(76, "0,0,0,0", 1);
        TypeAmount("10");
        Click("Button5");
        TakeBoxes();
        TakeCommands();
        ASSERT_FALSE(Button("Button5")->isEnabled());
    };
    OpenClosingPage(12345, 5000);
    ASSERT_NO_FATAL_FAILURE(holdPayment());

    FailNext(76, FaultKind::Nak);
    PickTab(1);  // the refresh fails
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Ошибка приема команды"), U("Ошибка регистратора")}));
    EXPECT_FALSE(Button("Button5")->isEnabled());
    EXPECT_FALSE(Button("Button6")->isEnabled());

    Analyse();
    // The payment held in doubt is settled from the amounts the analysis read.
    const QStringList told = TakeBoxes();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(U("Незавершённая операция из журнала: оплата 10.00 (Наличные), оплачено до неё "
                                     "50.00, отправлена ")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(U(", прошла: оплаченная сумма это подтверждает."))) << told[0].toStdString();
    EXPECT_EQ(Edit("Edit2")->text(), "60.00");
    EXPECT_TRUE(Button("Button5")->isEnabled());
    EXPECT_TRUE(Button("Button6")->isEnabled());

    PickTab(3);
    ASSERT_NO_FATAL_FAILURE(holdPayment());
    AnswerNext(76, "1,1,12x45,0");
    PickTab(1);  // no numbers
    EXPECT_EQ(TakeBoxes().size(), 1);
    EXPECT_FALSE(Button("Button5")->isEnabled());

    PickTab(3);
    EXPECT_TRUE(TakeBoxes().isEmpty());
    TakeCommands();
    EXPECT_EQ(Edit("Edit7")->text(), "53.45");
    EXPECT_TRUE(Button("Button5")->isEnabled());
    EXPECT_TRUE(Button("Button6")->isEnabled());
    Click("Button6");
    EXPECT_EQ(TakeData(), (std::vector<std::string>{"T", "\tP53.45", "T", ""}));
    EXPECT_EQ(sim->receipt(), Receipt::None);
}

}  // namespace
}  // namespace talonar::test
