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
        const auto data = TakeData();
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(data.front(), c.data);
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
        int item;  // -1: a text typed over the box selects nothing
        const char *amount;
        long kopecks;
        const char *data;
    };
    const Case cases[] = {
        {0, "12.5", 1250, "\tP12.50"}, {1, "12.5", 1250, "\tC12.50"}, {2, "12.5", 1250, "\tN12.50"},
        {3, "12.5", 1250, "\tD12.50"}, {-1, "1", 100, "\tP1.00"},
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
            QTest::keyClicks(type->lineEdit(), "barter");
        }
        TypeAmount(c.amount);
        Click("Button5");
        EXPECT_EQ(TakeData(), (std::vector<std::string>{c.data, "T"}));
        EXPECT_EQ(TakeBoxes(), QStringList{U("Успешно")});
        EXPECT_EQ(Edit("Edit5")->text(), U("Оплата проведена!"));
        EXPECT_TRUE(TabShown(3));
        EXPECT_FALSE(TabShown(2));
        paid += c.kopecks;
        EXPECT_EQ(sim->paid(), paid);
    }
    EXPECT_EQ(Edit("Edit6")->text(), "9899.00");
}

TEST_F(PaymentTest, AmountThatDoesNotConvertSendsNothing) {
    OpenClosingPage(12345, 5000);
    Edit("Edit5")->setText("earlier");
    for (const char *text : {"", "12,50", "abc"}) {
        for (const char *button : {"Button5", "Button6"}) {
            SCOPED_TRACE(std::string(text) + " " + button);
            TypeAmount(text);
            form->ErrorCount = 4;
            Click(button);
            EXPECT_EQ(TakeBoxes(),
                      QStringList{"error: '" + U(text) + "' is not a valid floating point value"});
            EXPECT_TRUE(TakeCommands().empty());
            EXPECT_EQ(Edit("Edit5")->text(), "earlier");
            EXPECT_EQ(form->ErrorCount, 0);
        }
    }
    // Numbers that are no whole kopecks above zero: the error box names
    // what was typed, and nothing goes out.
    const std::pair<const char *, const char *> refused[] = {
        {"0", "сумма должна быть больше нуля"},
        {"-1.50", "сумма должна быть больше нуля"},
        {"99.999", "доли копейки не оплачиваются (не более двух знаков после точки)"},
        {"1e90", "слишком много цифр"},
    };
    for (const auto &[text, why] : refused) {
        for (const char *button : {"Button5", "Button6"}) {
            SCOPED_TRACE(std::string(text) + " " + button);
            TypeAmount(text);
            Click(button);
            EXPECT_EQ(TakeBoxes(),
                      QStringList{"error: " + U("Неверная сумма оплаты \"") + U(text) + "\": " + U(why)});
            EXPECT_TRUE(TakeCommands().empty());
            EXPECT_EQ(Edit("Edit5")->text(), "earlier");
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
        const char *refreshAnswer;  // nullptr: the registrar's own
        std::vector<int> sent;
        QStringList boxes;
        QString edit5;
        const char *edit6;
        int onShow;
        QString edit3;
        Receipt left;  // the registrar's receipt afterwards
    };
    const QString payFailed = U("Ошибка оплаты. Можете попробовать ещё раз.");
    const QString closeFailed = U("Ошибка закрытия чека");
    const QString closed = U("Оплата проведена, чек закрыт!");
    const QStringList refused = {U("Команда не разрешена"), U("Ошибка регистратора")};
    const QStringList success = {U("Успешно")};
    // The link's refusals come without the callback's message and never
    // read as a success.
    const QStringList linkRefused = {U("Ошибка регистратора")};
    const Case cases[] = {
        {"pay refused", 5000, "Button5", Line::Refuses, 53, nullptr, {53}, refused, payFailed, "73.45", 3, "",
         Receipt::Fiscal},
        {"pay refused by the link", 5000, "Button5", Line::Closed, 0, nullptr, {}, linkRefused, payFailed, "73.45",
         3, "", Receipt::Fiscal},
        {"pay and close", 5000, "Button6", Line::Answers, 0, nullptr, {53, 76, 56}, success, closed, "0.00", 3, "",
         Receipt::None},
        {"pay and close with a refused payment does not close", 5000, "Button6", Line::Refuses, 53, nullptr, {53},
         refused, payFailed, "73.45", 3, "", Receipt::Fiscal},
        {"pay and close with a refused refresh still closes", 5000, "Button6", Line::Naks, 76, nullptr,
         {53, 76, 56}, {U("Ошибка приема команды"), U("Ошибка регистратора"), U("Успешно")}, closed, "73.45", 1,
         U("Ошибка получения информации о чеке!"), Receipt::None},
        {"pay and close stops on a field that is not a number", 5000, "Button6", Line::Answers, 0, "1,1,12x45,0",
         {53, 76}, {"error: '12x45' is not a valid integer value"}, "earlier", "73.45", 3, "", Receipt::Fiscal},
        {"pay and close refused by the link", 5000, "Button6", Line::Closed, 0, nullptr, {}, linkRefused,
         payFailed, "73.45", 3, "", Receipt::Fiscal},
        {"close", 12345, "Button7", Line::Answers, 0, nullptr, {56}, success, closed, "0.00", 3, "", Receipt::None},
        {"close of a receipt not fully paid", 5000, "Button7", Line::Answers, 0, nullptr, {56}, refused,
         closeFailed, "73.45", 3, "", Receipt::Fiscal},
        {"close refused by the link", 12345, "Button7", Line::Closed, 0, nullptr, {}, linkRefused, closeFailed,
         "0.00", 3, "", Receipt::Fiscal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ASSERT_NO_FATAL_FAILURE(OpenClosingPage(12345, c.paid));
        Edit("Edit5")->setText("earlier");
        if (c.refreshAnswer != nullptr) sim->overrideAnswer(76, c.refreshAnswer);
        Upset(c.line, c.command);

        Click(c.button);
        EXPECT_EQ(TakeCommands(), c.sent);
        EXPECT_EQ(TakeBoxes(), c.boxes);
        EXPECT_EQ(Edit("Edit5")->text(), c.edit5);
        EXPECT_EQ(Edit("Edit6")->text(), c.edit6);
        EXPECT_TRUE(OnShow(c.onShow));
        EXPECT_EQ(Edit("Edit3")->text(), c.edit3);
        // Something is paid: the cancellation is not offered, and none of
        // these outcomes offers it again.
        EXPECT_TRUE(TabShown(3));
        EXPECT_FALSE(TabShown(2));
        EXPECT_EQ(sim->receipt(), c.left);
    }
}

}  // namespace
}  // namespace talonar::test
