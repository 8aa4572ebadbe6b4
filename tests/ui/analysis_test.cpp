// The analysis of the open receipt: its three commands, the decision
// blocks, the amounts shown, and its failures.
#include "form_fixture.h"
#include "core/texts.h"
#include "tests/support/verdict_cases.h"

namespace talonar::test {
namespace {

// Each test starts with the port connected, as the analysis talks to the registrar through it. A
// test arranges the simulator, runs Analyse and then reads the form's controls by name.
class AnalysisTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Connect();
    }
};

// A row of the shared table, with what is added to the status answer.
struct OutcomeRow {
    // Refers into the constant table, which outlives the vector of rows.
    const testing::VerdictCase &row;
    // Six zero bytes mean that nothing is added and the simulator's own status is answered.
    std::array<std::uint8_t, 6> extraStatus;
};

// All rows run in one window, one after the other, so what one outcome leaves behind would show in
// the next. The last row repeats "none" with a status bit added and must come out the same.
TEST_F(AnalysisTest, EveryOutcome) {
    std::vector<OutcomeRow> outcomes;
    for (const testing::VerdictCase &row : testing::kVerdictCases) outcomes.push_back({row, {}});
    // The refund bit alone is no receipt.
    outcomes.push_back({testing::VerdictCaseNamed("none"), StatusFor({{1, 3}})});
    for (const auto &[row, extraStatus] : outcomes) {
        SCOPED_TRACE(std::string(row.name) + (extraStatus != std::array<std::uint8_t, 6>{} ? ", refund bit" : ""));
        const std::string ticked = "CheckBox" + std::to_string(row.checkBox);
        // Start from the opposite of what is expected, to see every change.
        Pages()->setPageTabVisible(Page(2), !row.canCancel);
        Pages()->setPageTabVisible(Page(3), !row.canClose);
        // Not set to the opposite like the rest: the analysis enables Button4 but does not disable
        // it again (see ASecondAnalysisFindingNothingLeavesButton4Enabled), so starting enabled
        // would fail the rows that offer no cancellation.
        Button("Button4")->setEnabled(false);  // Button4 starts disabled
        // A row without a heading must leave this mark alone; the others must replace it.
        Label("Label9")->setText("x");
        for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
            // For a fiscal receipt CheckBox3 starts clear and the other three ticked, so the
            // analysis has to change all four.
            Check(box)->setChecked(box != ticked);
        }
        sim->setReceipt(row.receipt, row.accumulated, row.paid);
        if (extraStatus != std::array<std::uint8_t, 6>{}) StatusNext(74, extraStatus);
        TakeCommands();

        Analyse();
        EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 107, 74}));
        EXPECT_EQ(TakeData(), std::vector<std::string>{});
        for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
            EXPECT_EQ(Check(box)->isChecked(), box == ticked) << box;
        }
        EXPECT_EQ(Label("Label9")->text(), row.heading ? U(row.heading) : QString("x"));
        EXPECT_EQ(TabShown(2), row.canCancel);
        EXPECT_EQ(TabShown(3), row.canClose);
        EXPECT_TRUE(TabShown(1));
        EXPECT_EQ(Button("Button4")->isEnabled(), row.canCancel);
        EXPECT_EQ(Edit("Edit3")->text(), U(row.advice));
        EXPECT_EQ(Edit("Edit1")->text(), U(row.accumulatedText ? row.accumulatedText : ""));
        EXPECT_EQ(Edit("Edit2")->text(), U(row.paidText ? row.paidText : ""));
        EXPECT_TRUE(TakeBoxes().isEmpty());
        // Whatever the outcome offers, the analysis page stays in front.
        EXPECT_TRUE(OnShow(1));
    }
}

TEST_F(AnalysisTest, CommandsCarryTheirData) {
    Analyse();
    std::vector<std::string> data;
    for (const auto &r : sim->requests()) data.push_back(r.data);
    EXPECT_EQ(data, (std::vector<std::string>{"T", "F", "X"}));
}

// The last two digits are kopecks and short fields are padded with zeros, so "5" gives 0.05 and
// "50" gives 0.50. 3000000000 is beyond a signed 32-bit integer and must still come out whole.
TEST_F(AnalysisTest, AmountDisplayRule) {
    const std::pair<const char *, const char *> cases[] = {
        {"12345", "123.45"}, {"150", "1.50"}, {"50", "0.50"}, {"5", "0.05"}, {"3000000000", "30000000.00"},
        {"0", "0.00"},
    };
    sim->setReceipt(Receipt::Fiscal, 1, 1);
    for (auto [field, shown] : cases) {
        SCOPED_TRACE(field);
        // The third field is the accumulated amount and the fourth the paid one; "1,1,5,5" must
        // show 0.05 in both edits.
        sim->overrideAnswer(76, std::string("1,1,") + field + "," + field);
        Analyse();
        EXPECT_EQ(Edit("Edit1")->text(), shown);
        EXPECT_EQ(Edit("Edit2")->text(), shown);
    }
    // Paid 0.00 counts as nothing paid.
    EXPECT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

// A missing amount is unknown, never 0: shown empty, and with no paid
// amount nothing is decided or offered.
TEST_F(AnalysisTest, MissingAmountsAreUnknownNotZero) {
    sim->setReceipt(Receipt::Fiscal, 12345, 5000);
    Analyse();  // a full answer first, so a later short one could see old slots
    ASSERT_EQ(Edit("Edit2")->text(), "50.00");
    const QString missing = U("В ответе регистратора нет оплаченной суммы. Определите состояние чека ещё раз.");
    for (const char *answer : {"1,1,500", "1,1", ""}) {
        SCOPED_TRACE(answer);
        sim->overrideAnswer(76, answer);
        Analyse();
        // The paid amount is the fourth field, so fewer than four proves that the answer was short
        // and that 50.00 could only come from the answer before.
        EXPECT_EQ(form->LastResult.FieldCount < 4, true);
        EXPECT_EQ(Edit("Edit2")->text(), "");
        EXPECT_EQ(Edit("Edit3")->text(), missing);
        EXPECT_EQ(TakeBoxes(), QStringList{missing});
        // The kind of receipt is still shown, as it does not depend on the amounts.
        EXPECT_TRUE(Check("CheckBox3")->isChecked());
        EXPECT_FALSE(TabShown(2));
        // The full answer before had something paid and so offered closing; that offer has to be
        // withdrawn.
        EXPECT_FALSE(TabShown(3));
    }
    // The two amounts are judged apart: 500 is shown as 5.00 although the paid amount after it is
    // missing.
    sim->overrideAnswer(76, "1,1,500");
    Analyse();
    EXPECT_EQ(Edit("Edit1")->text(), "5.00");
    sim->overrideAnswer(76, "1,1");
    Analyse();
    EXPECT_EQ(Edit("Edit1")->text(), "");
}

struct FailureRow {
    int command;
    // Everything sent up to and including the failing command; the rest must not follow.
    std::vector<int> sent;
    // False only where 76 itself fails, as the amounts come from its answer.
    bool amountsShown;
};

TEST_F(AnalysisTest, FailureAtEachCommand) {
    const FailureRow rows[] = {{76, {76}, false}, {107, {76, 107}, true}, {74, {76, 107, 74}, true}};
    sim->setReceipt(Receipt::Fiscal, 12345, 5000);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        Edit("Edit1")->setText("before");
        Edit("Edit2")->setText("before");
        // Wrong for an open fiscal receipt on purpose: a failed analysis must leave the ticks and
        // tabs as it found them.
        Check("CheckBox1")->setChecked(true);
        Pages()->setPageTabVisible(Page(2), true);
        Button("Button4")->setEnabled(false);
        TakeCommands();
        StatusNext(row.command, NotAllowed());
        // A stale count. It must end as 1 and not 8, so the analysis resets it before its first
        // command.
        form->ErrorCount = 7;

        Analyse();
        EXPECT_EQ(TakeCommands(), row.sent);
        // The first box names the registrar's error, the second comes from the analysis giving up.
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

// Both kinds reported open: one verdict in Russian, nothing offered.
TEST_F(AnalysisTest, ServiceAndFiscalBitsTogetherOfferNothing) {
    // With 50.00 paid this receipt alone would offer closing, so the hidden tabs below are the
    // work of the added bit.
    sim->setReceipt(Receipt::Fiscal, 12345, 5000);
    StatusNext(74, StatusFor({{2, 5}}));  // service receipt bit on top
    Analyse();
    const QString both = U(talonar::core::texts::kBothReceipts);
    EXPECT_EQ(TakeBoxes(), QStringList{both});
    EXPECT_TRUE(Check("CheckBox2")->isChecked());
    EXPECT_TRUE(Check("CheckBox3")->isChecked());
    EXPECT_FALSE(Check("CheckBox1")->isChecked());
    // The amounts did arrive with 76, yet they are not shown for a receipt whose kind is in doubt.
    EXPECT_TRUE(Edit("Edit1")->text().isEmpty());
    EXPECT_TRUE(Edit("Edit2")->text().isEmpty());
    EXPECT_FALSE(TabShown(2));
    EXPECT_FALSE(TabShown(3));
    EXPECT_EQ(Edit("Edit3")->text(), both);
}

TEST_F(AnalysisTest, ASecondAnalysisFindingNothingLeavesButton4Enabled) {
    sim->setReceipt(Receipt::Fiscal, 100, 0);
    Analyse();
    ASSERT_TRUE(Button("Button4")->isEnabled());
    sim->setReceipt(Receipt::None, 0, 0);
    Analyse();
    // The button stays enabled, but the page it stands on is no longer offered.
    EXPECT_TRUE(Button("Button4")->isEnabled());
    EXPECT_FALSE(TabShown(2));
    EXPECT_TRUE(Check("CheckBox1")->isChecked());
}

TEST_F(AnalysisTest, AmountFieldThatIsNotANumber) {
    sim->setReceipt(Receipt::Fiscal, 1, 1);
    // The paid "3b" is split like "50" and becomes "0.3b", which fails as a number. The box names
    // only this field, not the equally bad "12a" before it.
    sim->overrideAnswer(76, "1,1,12a,3b");
    Analyse();
    EXPECT_EQ(TakeBoxes(), QStringList{"error: '0.3b' is not a valid floating point value"});
    // The heading and the tick are set before the paid amount is converted, so they survive the
    // failure.
    EXPECT_EQ(Label("Label9")->text(), U("Фискальный чек"));
    EXPECT_TRUE(Check("CheckBox3")->isChecked());
}

}  // namespace
}  // namespace talonar::test
