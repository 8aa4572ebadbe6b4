// The analysis of the open receipt: its three commands, the decision
// blocks, the amounts shown, and its failures.
#include "form_fixture.h"

namespace talonar::test {
namespace {

class AnalysisTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Connect();
    }
};

struct OutcomeRow {
    const char *name;
    Receipt receipt;
    long accumulated, paid;
    std::array<std::uint8_t, 6> extraStatus;  // added to the status answer
    const char *ticked;
    const char *label9;  // nullptr: unchanged
    bool tab2, tab3;
    bool button4Enabled;  // Button4 starts disabled
    const char *edit3;
    const char *edit1, *edit2;
};

const OutcomeRow kOutcomes[] = {
    {"service", Receipt::Service, 0, 0, {}, "CheckBox2", nullptr, true, false, true,
     "Открыт нефискальный чек. Можно аннулировать !", "", ""},
    {"refund paid", Receipt::Refund, 12345, 1, {}, "CheckBox4", "Возвратный чек", false, true, false,
     "Открыт возвратный чек. Аннулировать невозможно ! Только закрыть !", "123.45", "0.01"},
    {"refund unpaid", Receipt::Refund, 150, 0, {}, "CheckBox4", "Возвратный чек", true, true, true,
     "Открыт возвратный чек. Можно попробовать аннулировать ! Или закрыть !", "1.50", "0.00"},
    {"fiscal paid", Receipt::Fiscal, 12345, 5000, {}, "CheckBox3", "Фискальный чек", false, true, false,
     "Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !", "123.45", "50.00"},
    {"fiscal unpaid", Receipt::Fiscal, 50, 0, {}, "CheckBox3", "Фискальный чек", true, true, true,
     "Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !", "0.50", "0.00"},
    {"none", Receipt::None, 0, 0, {}, "CheckBox1", nullptr, false, false, false, "Нет открытых чеков", "", ""},
    {"refund bit alone", Receipt::None, 0, 0, StatusFor({{1, 3}}), "CheckBox1", nullptr, false, false,
     false, "Нет открытых чеков", "", ""},
};

TEST_F(AnalysisTest, EveryOutcome) {
    for (const auto &row : kOutcomes) {
        SCOPED_TRACE(row.name);
        // Start from the opposite of what is expected, to see every change.
        Pages()->setPageTabVisible(Page(2), !row.tab2);
        Pages()->setPageTabVisible(Page(3), !row.tab3);
        Button("Button4")->setEnabled(false);
        Label("Label9")->setText("x");
        for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
            Check(box)->setChecked(std::string(box) != row.ticked);
        }
        sim->setReceipt(row.receipt, row.accumulated, row.paid);
        if (row.extraStatus != std::array<std::uint8_t, 6>{}) StatusNext(74, row.extraStatus);
        TakeCommands();

        Analyse();
        EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 107, 74}));
        EXPECT_EQ(TakeData(), std::vector<std::string>{});
        for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
            EXPECT_EQ(Check(box)->isChecked(), std::string(box) == row.ticked) << box;
        }
        EXPECT_EQ(Label("Label9")->text(), row.label9 ? U(row.label9) : QString("x"));
        EXPECT_EQ(TabShown(2), row.tab2);
        EXPECT_EQ(TabShown(3), row.tab3);
        EXPECT_TRUE(TabShown(1));
        EXPECT_EQ(Button("Button4")->isEnabled(), row.button4Enabled);
        EXPECT_EQ(Edit("Edit3")->text(), U(row.edit3));
        EXPECT_EQ(Edit("Edit1")->text(), U(row.edit1));
        EXPECT_EQ(Edit("Edit2")->text(), U(row.edit2));
        EXPECT_TRUE(TakeBoxes().isEmpty());
        EXPECT_TRUE(OnShow(1));
    }
}

TEST_F(AnalysisTest, CommandsCarryTheirData) {
    Analyse();
    std::vector<std::string> data;
    for (const auto &r : sim->requests()) data.push_back(r.data);
    EXPECT_EQ(data, (std::vector<std::string>{"T", "F", "X"}));
}

TEST_F(AnalysisTest, AmountDisplayRule) {
    const std::pair<const char *, const char *> cases[] = {
        {"12345", "123.45"}, {"150", "1.50"}, {"50", "0.50"}, {"5", "0.05"}, {"", "0.00"}, {"0", "0.00"},
    };
    sim->setReceipt(Receipt::Fiscal, 1, 1);
    for (auto [field, shown] : cases) {
        SCOPED_TRACE(field);
        sim->overrideAnswer(76, std::string("1,1,") + field + "," + field);
        Analyse();
        EXPECT_EQ(Edit("Edit1")->text(), shown);
        EXPECT_EQ(Edit("Edit2")->text(), shown);
    }
    // Paid 0.00 counts as nothing paid.
    EXPECT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(AnalysisTest, MissingFieldsReadAsEmpty) {
    sim->setReceipt(Receipt::Fiscal, 12345, 5000);
    Analyse();  // a full answer first, so a later short one could see old slots
    ASSERT_EQ(Edit("Edit2")->text(), "50.00");
    for (const char *answer : {"1,1,500", "1,1", ""}) {
        SCOPED_TRACE(answer);
        sim->overrideAnswer(76, answer);
        Analyse();
        EXPECT_EQ(form->LastResult.FieldCount < 4, true);
        EXPECT_EQ(Edit("Edit2")->text(), "0.00");
        EXPECT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));
        EXPECT_TRUE(TakeBoxes().isEmpty());
    }
    sim->overrideAnswer(76, "1,1,500");
    Analyse();
    EXPECT_EQ(Edit("Edit1")->text(), "5.00");
}

struct FailureRow {
    int command;
    std::vector<int> sent;
    bool amountsShown;
};

TEST_F(AnalysisTest, FailureAtEachCommand) {
    const FailureRow rows[] = {{76, {76}, false}, {107, {76, 107}, true}, {74, {76, 107, 74}, true}};
    sim->setReceipt(Receipt::Fiscal, 12345, 5000);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        Edit("Edit1")->setText("before");
        Edit("Edit2")->setText("before");
        Check("CheckBox1")->setChecked(true);
        Pages()->setPageTabVisible(Page(2), true);
        Button("Button4")->setEnabled(false);
        TakeCommands();
        StatusNext(row.command, NotAllowed());
        form->ErrorCount = 7;

        Analyse();
        EXPECT_EQ(TakeCommands(), row.sent);
        EXPECT_EQ(TakeBoxes(), (QStringList{U("Команда не разрешена"), U("Ошибка регистратора")}));
        EXPECT_EQ(Edit("Edit3")->text(), U("Ошибка регистратора - продолжение невозможно!"));
        EXPECT_EQ(Edit("Edit1")->text(), row.amountsShown ? "123.45" : "before");
        EXPECT_EQ(Edit("Edit2")->text(), row.amountsShown ? "50.00" : "before");
        EXPECT_TRUE(Check("CheckBox1")->isChecked());
        EXPECT_FALSE(Check("CheckBox3")->isChecked());
        EXPECT_TRUE(TabShown(2));
        EXPECT_FALSE(TabShown(3));
        EXPECT_FALSE(Button("Button4")->isEnabled());
        EXPECT_EQ(form->ErrorCount, 1);
    }
}

TEST_F(AnalysisTest, ServiceAndFiscalBitsTogetherStopOnTheEmptiedPaidAmount) {
    sim->setReceipt(Receipt::None, 0, 0);
    Analyse();
    ASSERT_TRUE(Check("CheckBox1")->isChecked());
    sim->setReceipt(Receipt::Fiscal, 12345, 5000);
    StatusNext(74, StatusFor({{2, 5}}));  // service receipt bit on top
    Analyse();
    EXPECT_EQ(TakeBoxes(), QStringList{"error: '' is not a valid floating point value"});
    EXPECT_TRUE(Check("CheckBox2")->isChecked());
    EXPECT_TRUE(Check("CheckBox3")->isChecked());
    EXPECT_TRUE(Check("CheckBox1")->isChecked());  // block d never ran
    EXPECT_EQ(Label("Label9")->text(), U("Фискальный чек"));
    EXPECT_TRUE(Edit("Edit1")->text().isEmpty());
    EXPECT_TRUE(Edit("Edit2")->text().isEmpty());
    EXPECT_TRUE(TabShown(2));
    EXPECT_FALSE(TabShown(3));
    EXPECT_EQ(Edit("Edit3")->text(), U("Открыт нефискальный чек. Можно аннулировать !"));
}

TEST_F(AnalysisTest, ASecondAnalysisFindingNothingLeavesButton4Enabled) {
    sim->setReceipt(Receipt::Fiscal, 100, 0);
    Analyse();
    ASSERT_TRUE(Button("Button4")->isEnabled());
    sim->setReceipt(Receipt::None, 0, 0);
    Analyse();
    EXPECT_TRUE(Button("Button4")->isEnabled());
    EXPECT_FALSE(TabShown(2));
    EXPECT_TRUE(Check("CheckBox1")->isChecked());
}

TEST_F(AnalysisTest, AmountFieldThatIsNotANumber) {
    sim->setReceipt(Receipt::Fiscal, 1, 1);
    sim->overrideAnswer(76, "1,1,12a,3b");
    Analyse();
    EXPECT_EQ(TakeBoxes(), QStringList{"error: '0.3b' is not a valid floating point value"});
    EXPECT_EQ(Label("Label9")->text(), U("Фискальный чек"));
    EXPECT_TRUE(Check("CheckBox3")->isChecked());
}

}  // namespace
}  // namespace talonar::test
