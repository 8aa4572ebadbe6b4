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

TEST_F(CancelTest, ServiceReceiptClosed) {
    sim->setReceipt(Receipt::Service, 0, 0);
    AnalyseAndOpenCancelPage();
    Click("Button4");
    EXPECT_EQ(TakeCommands(), std::vector<int>{39});
    EXPECT_EQ(Edit("Edit4")->text(), U("Успешно !"));
    EXPECT_FALSE(Button("Button4")->isEnabled());
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_TRUE(TabShown(2));
    EXPECT_FALSE(TabShown(3));
    EXPECT_TRUE(OnShow(2));
    EXPECT_EQ(sim->receipt(), Receipt::None);
}

TEST_F(CancelTest, ServiceReceiptRefused) {
    sim->setReceipt(Receipt::Service, 0, 0);
    AnalyseAndOpenCancelPage();
    StatusNext(39, NotAllowed());
    Click("Button4");
    EXPECT_EQ(TakeCommands(), std::vector<int>{39});
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Команда не разрешена"), U("Ошибка регистратора")}));
    EXPECT_EQ(Edit("Edit4")->text(), U("Ошибка регистратора - обратитесь в сервис !"));
    EXPECT_TRUE(TabShown(2));
    EXPECT_TRUE(TabShown(3));
    EXPECT_TRUE(OnShow(2));
    EXPECT_TRUE(Button("Button4")->isEnabled());
}

TEST_F(CancelTest, FiscalReceiptAnnulled) {
    sim->setReceipt(Receipt::Fiscal, 12345, 0);
    AnalyseAndOpenCancelPage();
    form->ErrorCount = 3;  // left over from earlier: does not count
    Click("Button4");
    EXPECT_EQ(TakeCommands(), std::vector<int>{57});
    EXPECT_EQ(Edit("Edit4")->text(), U("Успешно аннулирован!"));
    EXPECT_FALSE(Button("Button4")->isEnabled());
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(CancelTest, BitsWithoutAMessageCountAsSuccess) {
    sim->setReceipt(Receipt::Refund, 500, 0);
    AnalyseAndOpenCancelPage();
    StatusNext(57, StatusFor({{5, 5}, {1, 5}}));
    Click("Button4");
    EXPECT_EQ(Edit("Edit4")->text(), U("Успешно аннулирован!"));
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(CancelTest, NoAnswerOffersTheClosingPageWithoutARefresh) {
    sim->setReceipt(Receipt::Fiscal, 12345, 0);
    AnalyseAndOpenCancelPage();
    Edit("Edit6")->setText("kept");
    FailNext(57, FaultKind::Silence);
    Click("Button4");
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Таймаут"), U("Чек невозможно аннулировать! Только закрыть")}));
    EXPECT_EQ(Edit("Edit4")->text(), U("Чек невозможно аннулировать! Только закрыть"));
    EXPECT_FALSE(TabShown(2));
    EXPECT_TRUE(TabShown(3));
    EXPECT_TRUE(OnShow(3));
    EXPECT_TRUE(Button("Button4")->isEnabled());
    // Brought up by code: no refresh ran.
    EXPECT_EQ(TakeCommands(), std::vector<int>{57});
    EXPECT_EQ(Edit("Edit6")->text(), "kept");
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

TEST_F(CancelTest, RefusedByTheLinkCountsAsFailure) {
    sim->setReceipt(Receipt::Fiscal, 12345, 0);
    AnalyseAndOpenCancelPage();
    ClosePort();  // the link refuses every command from now on
    Click("Button4");
    EXPECT_TRUE(TakeCommands().empty());
    EXPECT_EQ(TakeBoxes(), QStringList{U("Чек невозможно аннулировать! Только закрыть")});
    EXPECT_EQ(Edit("Edit4")->text(), U("Чек невозможно аннулировать! Только закрыть"));
    EXPECT_TRUE(OnShow(3));
}

}  // namespace
}  // namespace talonar::test
