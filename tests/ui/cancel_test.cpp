// Cancellation: service receipts closed by 39, others annulled by 57,
// chosen by CheckBox2 at the press.
#include "form_fixture.h"

namespace talonar::test {
namespace {

class CancelTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Connect();
    }
    // Analyse, then go to the cancellation page as the operator.
    void AnalyseAndOpenCancelPage() {
        Analyse();
        PickTab(2);
        TakeCommands();
        TakeBoxes();
    }
};

TEST_F(CancelTest, OutcomeOfEachPress) {
    struct Case {
        const char *name;
        Receipt receipt;
        long accumulated;
        Line line;  // what happens to `command`
        int command;
        std::vector<int> sent;
        QStringList boxes;
        QString edit4;
        bool button4Enabled;
        bool tab2, tab3;
        int onShow;
        Receipt left;  // the registrar's receipt afterwards
        Line status = Line::Answers;  // what happens to the status read back (74) after a lost answer
    };
    const QString notCancelled = U("Чек невозможно аннулировать! Только закрыть");
    const QString notConfirmed = U("Результат не подтверждён: ответ регистратора не получен, состояние чека "
                                   "не прочитано. Определите состояние чека ещё раз.");
    const QStringList refused = {U("Команда не разрешена"), U("Ошибка регистратора")};
    // Status bits, a silence and the link's refusal change nothing at the
    // registrar, so those receipts stay open.
    const Case cases[] = {
        {"service closed", Receipt::Service, 0, Line::Answers, 39, {39}, {}, U("Успешно !"), false, true, false, 2,
         Receipt::None},
        {"service refused", Receipt::Service, 0, Line::Refuses, 39, {39}, refused,
         U("Ошибка регистратора - обратитесь в сервис !"), true, true, true, 2, Receipt::Service},
        // Annulled: nothing is left to close, so the closing page goes.
        {"fiscal annulled", Receipt::Fiscal, 12345, Line::Answers, 57, {57}, {}, U("Успешно аннулирован!"), false,
         true, false, 2, Receipt::None},
        {"bits without a message count as success", Receipt::Refund, 500, Line::BitsOnly, 57, {57}, {},
         U("Успешно аннулирован!"), false, true, false, 2, Receipt::Refund},
        {"fiscal refused", Receipt::Fiscal, 12345, Line::Refuses, 57, {57},
         {U("Команда не разрешена"), notCancelled}, notCancelled, true, false, true, 3, Receipt::Fiscal},
        // A lost answer: the registrar's status (74) tells whether it went through.
        {"no answer", Receipt::Fiscal, 12345, Line::Silent, 57, {57, 74}, {U("Таймаут"), notCancelled},
         notCancelled, true, false, true, 3, Receipt::Fiscal},
        {"answer lost, status shows it annulled", Receipt::Fiscal, 12345, Line::Mute, 57, {57, 74}, {},
         U("Успешно аннулирован!"), false, true, false, 2, Receipt::None},
        {"answer lost, status shows the service receipt closed", Receipt::Service, 0, Line::Mute, 39, {39, 74}, {},
         U("Успешно !"), false, true, false, 2, Receipt::None},
        {"answer and status lost", Receipt::Fiscal, 12345, Line::Mute, 57, {57, 74}, {notConfirmed}, notConfirmed,
         true, true, true, 2, Receipt::None, Line::Silent},
        {"refused by the link", Receipt::Fiscal, 12345, Line::Closed, 57, {}, {notCancelled}, notCancelled, true,
         false, true, 3, Receipt::Fiscal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Reconnect());
        ShortWait();
        sim->setReceipt(c.receipt, c.accumulated, 0);
        AnalyseAndOpenCancelPage();
        Edit("Edit4")->setText("stale");
        Edit("Edit6")->setText("kept");
        form->ErrorCount = 3;  // left over from earlier: does not count
        Upset(c.line, c.command);
        Upset(c.status, 74);

        Click("Button4");
        EXPECT_EQ(TakeCommands(), c.sent);
        EXPECT_EQ(TakeBoxes(), c.boxes);
        EXPECT_EQ(Edit("Edit4")->text(), c.edit4);
        EXPECT_EQ(Button("Button4")->isEnabled(), c.button4Enabled);
        EXPECT_EQ(TabShown(2), c.tab2);
        EXPECT_EQ(TabShown(3), c.tab3);
        EXPECT_TRUE(OnShow(c.onShow));
        // A page brought up by code runs no refresh.
        EXPECT_EQ(Edit("Edit6")->text(), "kept");
        EXPECT_EQ(sim->receipt(), c.left);
    }
}

TEST_F(CancelTest, CheckBox2IsReadAtThePress) {
    sim->setReceipt(Receipt::Service, 0, 0);
    AnalyseAndOpenCancelPage();
    ASSERT_TRUE(Check("CheckBox2")->isChecked());
    PickTab(1);  // the refresh unticks it
    EXPECT_FALSE(Check("CheckBox2")->isChecked());
    PickTab(2);
    TakeCommands();
    TakeBoxes();
    Click("Button4");
    EXPECT_EQ(TakeCommands(), std::vector<int>{57});
}

}  // namespace
}  // namespace talonar::test
