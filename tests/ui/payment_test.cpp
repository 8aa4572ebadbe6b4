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

TEST_F(PaymentTest, NegativeUnpaidAmountReadsBackAsTheSameValue) {
    OpenClosingPage(100, 250);
    ASSERT_EQ(Edit("Edit7")->text(), "-1.50");
    Click("Button5");
    ASSERT_FALSE(sim->requests().empty());
    EXPECT_EQ(sim->requests().front().data, "\tP-1.50");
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

struct LetterRow {
    int item;
    const char *data;
};

TEST_F(PaymentTest, PayWithEachPaymentType) {
    const LetterRow rows[] = {{0, "\tP12.50"}, {1, "\tC12.50"}, {2, "\tN12.50"}, {3, "\tD12.50"}};
    OpenClosingPage(1000000, 5000);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.item);
        PickTab(1);
        PickTab(3);
        TakeCommands();
        Combo("ComboBox3")->setCurrentIndex(row.item);
        TypeAmount("12.5");
        Click("Button5");
        EXPECT_EQ(TakeData(), (std::vector<std::string>{row.data, "T"}));
        EXPECT_EQ(TakeBoxes(), QStringList{U("Успешно")});
        EXPECT_EQ(Edit("Edit5")->text(), U("Оплата проведена!"));
        EXPECT_TRUE(TabShown(3));
        EXPECT_FALSE(TabShown(2));
    }
    EXPECT_EQ(sim->paid(), 5000 + 4 * 1250);
    EXPECT_EQ(Edit("Edit6")->text(), "9900.00");
}

TEST_F(PaymentTest, NoPaymentTypeChosenPaysCash) {
    OpenClosingPage(12345, 5000);
    QComboBox *type = Combo("ComboBox3");
    type->lineEdit()->selectAll();
    QTest::keyClicks(type->lineEdit(), "barter");
    TypeAmount("1");
    Click("Button5");
    EXPECT_EQ(TakeData().front(), "\tP1.00");
}

TEST_F(PaymentTest, RefusedPayment) {
    OpenClosingPage(12345, 5000);
    StatusNext(53, NotAllowed());
    Click("Button5");
    EXPECT_EQ(TakeCommands(), std::vector<int>{53});
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Команда не разрешена"), U("Ошибка регистратора")}));
    EXPECT_EQ(Edit("Edit5")->text(), U("Ошибка оплаты. Можете попробовать ещё раз."));
    EXPECT_EQ(Edit("Edit6")->text(), "73.45");
}

TEST_F(PaymentTest, AmountThatDoesNotConvertSendsNothing) {
    OpenClosingPage(12345, 5000);
    Edit("Edit5")->setText("earlier");
    // The last one would not fit a command: refused like a malformed text.
    for (const char *text : {"", "12,50", "abc", "1e90"}) {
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
    // The largest amount that still fits goes out.
    TypeAmount("2e79");  // 80 digits before the point
    Click("Button5");
    const auto data = TakeData();
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.front().size(), 85u) << data.front();
}

TEST_F(PaymentTest, PayAndClose) {
    OpenClosingPage(12345, 5000);
    Click("Button6");
    EXPECT_EQ(TakeCommands(), (std::vector<int>{53, 76, 56}));
    EXPECT_EQ(TakeBoxes(), QStringList{U("Успешно")});
    EXPECT_EQ(Edit("Edit5")->text(), U("Оплата проведена, чек закрыт!"));
    EXPECT_EQ(Edit("Edit6")->text(), "0.00");
    EXPECT_EQ(sim->receipt(), Receipt::None);
    EXPECT_TRUE(OnShow(3));
}

TEST_F(PaymentTest, PayAndCloseWithARefusedPaymentDoesNotClose) {
    OpenClosingPage(12345, 5000);
    StatusNext(53, NotAllowed());
    Click("Button6");
    EXPECT_EQ(TakeCommands(), std::vector<int>{53});
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Команда не разрешена"), U("Ошибка регистратора")}));
    EXPECT_EQ(Edit("Edit5")->text(), U("Ошибка оплаты. Можете попробовать ещё раз."));
}

TEST_F(PaymentTest, PayAndCloseWithARefusedRefreshStillCloses) {
    OpenClosingPage(12345, 5000);
    FailNext(76, FaultKind::Nak);
    Click("Button6");
    EXPECT_EQ(TakeCommands(), (std::vector<int>{53, 76, 56}));
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Ошибка приема команды"), U("Ошибка регистратора"), U("Успешно")}));
    EXPECT_TRUE(OnShow(1));
    EXPECT_EQ(Edit("Edit3")->text(), U("Ошибка получения информации о чеке!"));
    EXPECT_EQ(Edit("Edit5")->text(), U("Оплата проведена, чек закрыт!"));
}

TEST_F(PaymentTest, PayAndCloseStopsOnAFieldThatIsNotANumber) {
    OpenClosingPage(12345, 5000);
    sim->overrideAnswer(76, "1,1,12x45,0");
    Click("Button6");
    EXPECT_EQ(TakeCommands(), (std::vector<int>{53, 76}));
    EXPECT_EQ(TakeBoxes(), QStringList{"error: '12x45' is not a valid integer value"});
}

TEST_F(PaymentTest, Close) {
    OpenClosingPage(12345, 12345);
    Click("Button7");
    EXPECT_EQ(TakeCommands(), std::vector<int>{56});
    EXPECT_EQ(TakeBoxes(), QStringList{U("Успешно")});
    EXPECT_EQ(Edit("Edit5")->text(), U("Оплата проведена, чек закрыт!"));
}

TEST_F(PaymentTest, RefusedClose) {
    OpenClosingPage(12345, 5000);  // not fully paid: the registrar refuses
    Click("Button7");
    EXPECT_EQ(TakeCommands(), std::vector<int>{56});
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Команда не разрешена"), U("Ошибка регистратора")}));
    EXPECT_EQ(Edit("Edit5")->text(), U("Ошибка закрытия чека"));
}

TEST_F(PaymentTest, CommandsTheLinkRefusesNeverShowSuccess) {
    OpenClosingPage(12345, 12345);
    ClosePort();
    Click("Button7");
    EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка регистратора")});
    EXPECT_EQ(Edit("Edit5")->text(), U("Ошибка закрытия чека"));
    Click("Button5");
    EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка регистратора")});
    EXPECT_EQ(Edit("Edit5")->text(), U("Ошибка оплаты. Можете попробовать ещё раз."));
    EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(PaymentTest, Edit8IsNeverRead) {
    OpenClosingPage(12345, 5000);
    QTest::keyClicks(Edit("Edit8"), "123");
    Click("Button5");
    EXPECT_EQ(TakeData().front(), "\tP73.45");
    EXPECT_EQ(Edit("Edit8")->text(), "123");
}

}  // namespace
}  // namespace talonar::test
