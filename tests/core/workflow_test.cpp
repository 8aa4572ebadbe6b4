// The recovery workflow against the simulated registrar on a pty, seen
// through a window without a toolkit: what goes out on the wire, the boxes
// in order, the status lines, the tabs.
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/workflow.h"
#include "fake_view.h"
#include "link/command_codes.h"
#include "sim/simulator.h"
#include "tests/support/verdict_cases.h"

namespace talonar::test {
namespace {

using sim::FaultKind;
using sim::Receipt;
using Sent = std::vector<std::pair<int, std::string>>;
using Boxes = std::vector<std::string>;

constexpr int kStatus = link::CodeTransactionStatus;   // 76
constexpr int kItem = link::CodeItemInfo;              // 107
constexpr int kRegistrar = link::CodeRegistrarStatus;  // 74
const Sent kAnalysis = {{kStatus, "T"}, {kItem, "F"}, {kRegistrar, "X"}};

// Status bytes with "Команда не разрешена" set.
constexpr std::array<std::uint8_t, 6> kNotAllowed{0, 0x02, 0, 0, 0, 0};

class WorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<sim::Simulator>();
        setenv("TALONAR_COM1", sim_->devicePath().c_str(), 1);
        flow_ = std::make_unique<core::Workflow>(view_);
        flow_->Start();
    }
    void TearDown() override {
        if (flow_->Connected()) flow_->ConnectOrDisconnect();
        unsetenv("TALONAR_COM1");
    }

    void Connect() {
        flow_->ConnectOrDisconnect();
        ASSERT_TRUE(flow_->Connected());
    }
    void Receipt(sim::Receipt receipt, long accumulated, long paid) {
        sim_->setReceipt(receipt, accumulated, paid);
    }
    void Fail(int command, FaultKind kind = FaultKind::Nak, std::array<std::uint8_t, 6> status = {}) {
        sim::FaultRule rule;
        rule.kind = kind;
        rule.command = command;
        rule.times = 1;
        rule.status = status;
        sim_->addFault(rule);
    }
    Sent TakeSent() {
        Sent sent;
        for (const auto &r : sim_->requests()) sent.emplace_back(r.command, r.data);
        sim_->clearRequests();
        return sent;
    }
    std::string T(Text which) const { return view_.TextOf(which); }
    bool Tab(Page page) const { return view_.tabs[static_cast<int>(page)]; }
    bool Ticked(Indicator indicator) const { return view_.ticked[static_cast<int>(indicator)]; }

    // Connected and analysed, with the boxes and wire so far dropped.
    void Analysed(sim::Receipt receipt, long accumulated, long paid) {
        Receipt(receipt, accumulated, paid);
        Connect();
        flow_->Analyse();
        TakeSent();
        view_.TakeBoxes();
    }

    FakeView view_;
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<core::Workflow> flow_;
};

TEST_F(WorkflowTest, StartChoosesComOneAtNineteenThousandTwoHundredWithThePagesHidden) {
    EXPECT_EQ(view_.selected[static_cast<int>(Choice::Port)], 0);
    EXPECT_EQ(view_.selected[static_cast<int>(Choice::Speed)], 1);
    EXPECT_FALSE(view_.pagesShown);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(WorkflowTest, ConnectFailureChangesNothingThenAGoodConnectAndADisconnect) {
    setenv("TALONAR_COM1", "/nonexistent/tty", 1);
    flow_->ConnectOrDisconnect();
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"Невозможно подключить порт"});
    EXPECT_EQ(flow_->PortHandle(), -1);
    EXPECT_FALSE(flow_->Connected());
    EXPECT_FALSE(view_.pagesShown);
    EXPECT_EQ(T(Text::ConnectButton), "");
    EXPECT_TRUE(view_.choiceEnabled[0] && view_.choiceEnabled[1]);

    setenv("TALONAR_COM1", sim_->devicePath().c_str(), 1);
    view_.ticked = {true, true, true, true};
    view_.texts[Text::Accumulated] = "1.00";
    view_.texts[Text::CancelStatus] = "kept";
    flow_->ConnectOrDisconnect();
    EXPECT_TRUE(flow_->Connected());
    EXPECT_TRUE(view_.TakeBoxes().empty());
    EXPECT_TRUE(view_.pagesShown);
    EXPECT_EQ((std::array<bool, 3>{Tab(Page::Analysis), Tab(Page::Cancel), Tab(Page::Close)}),
              (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(view_.active, Page::Analysis);
    EXPECT_FALSE(view_.choiceEnabled[0] || view_.choiceEnabled[1]);
    EXPECT_EQ(T(Text::ConnectButton), "Отключить");
    EXPECT_EQ(view_.portState, "Порт подключен !");
    EXPECT_EQ(view_.portColour.green, 128);
    EXPECT_EQ(view_.ticked, (std::array<bool, 4>{}));
    EXPECT_EQ(T(Text::Accumulated), "");
    EXPECT_EQ(T(Text::CancelStatus), "kept");

    flow_->ConnectOrDisconnect();
    EXPECT_FALSE(flow_->Connected());
    EXPECT_FALSE(view_.pagesShown);
    EXPECT_TRUE(view_.choiceEnabled[0] && view_.choiceEnabled[1]);
    EXPECT_EQ(T(Text::ConnectButton), "Подключить");
    EXPECT_EQ(view_.portState, "Порт отключен !");
    EXPECT_EQ(view_.portColour.red, 255);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(WorkflowTest, SpeedTypedOverTheListConnectsNothing) {
    view_.selected[static_cast<int>(Choice::Speed)] = -1;
    flow_->ConnectOrDisconnect();
    EXPECT_FALSE(flow_->Connected());
    EXPECT_TRUE(view_.TakeBoxes().empty());
    EXPECT_EQ(view_.portState, "");
}

TEST_F(WorkflowTest, AnalysisOfEachReceipt) {
    Connect();
    for (const testing::VerdictCase &c : testing::kVerdictCases) {
        SCOPED_TRACE(c.name);
        Receipt(c.receipt, c.accumulated, c.paid);
        view_.cancelEnabled = false;
        view_.texts[Text::CloseHeading] = "";
        const int busyBefore = view_.commands;
        flow_->Analyse();
        EXPECT_EQ(TakeSent(), kAnalysis);
        EXPECT_TRUE(view_.TakeBoxes().empty());
        std::array<bool, 4> ticked{};
        ticked[static_cast<int>(c.indicator)] = true;
        EXPECT_EQ(view_.ticked, ticked);
        EXPECT_EQ(Tab(Page::Cancel), c.canCancel);
        EXPECT_EQ(Tab(Page::Close), c.canClose);
        EXPECT_EQ(view_.cancelEnabled, c.canCancel);
        EXPECT_EQ(T(Text::CloseHeading), c.heading ? c.heading : "");
        EXPECT_EQ(T(Text::Accumulated), c.accumulatedText ? c.accumulatedText : "");
        EXPECT_EQ(T(Text::Paid), c.paidText ? c.paidText : "");
        EXPECT_EQ(T(Text::AnalysisStatus), c.advice);
        // Each command under the busy cursor, lifted at the end.
        EXPECT_EQ(view_.commands - busyBefore, 3);
        EXPECT_FALSE(view_.busy);
    }
}

TEST_F(WorkflowTest, AnalysisStopsAtTheCommandThatFails) {
    struct Case {
        int command;
        FaultKind kind;
        const char *callbackBox;
        std::size_t sent;
        const char *amountsLeft;
    };
    const Case cases[] = {
        {kStatus, FaultKind::Nak, "Ошибка приема команды", 1, "old"},
        {kItem, FaultKind::BadChecksum, "Ошибка протокола", 2, "123.45"},
        {kRegistrar, FaultKind::StatusBits, "Команда не разрешена", 3, "123.45"},
    };
    Receipt(Receipt::Fiscal, 12345, 0);
    Connect();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        sim_->clearFaults();
        view_.texts[Text::Accumulated] = "old";
        view_.ticked = {true, false, false, false};
        Fail(c.command, c.kind, kNotAllowed);
        flow_->Analyse();
        EXPECT_EQ(TakeSent(), Sent(kAnalysis.begin(), kAnalysis.begin() + c.sent));
        EXPECT_EQ(view_.TakeBoxes(), (Boxes{c.callbackBox, "Ошибка регистратора"}));
        EXPECT_EQ(T(Text::AnalysisStatus), "Ошибка регистратора - продолжение невозможно!");
        EXPECT_EQ(T(Text::Accumulated), c.amountsLeft);
        EXPECT_EQ(view_.ticked, (std::array<bool, 4>{true, false, false, false}));
        EXPECT_EQ(flow_->Results().ErrorCount, 1);
    }
}

TEST_F(WorkflowTest, ServiceAndFiscalBitsTogetherEndInTheConversionError) {
    Receipt(Receipt::Service, 0, 0);
    Connect();
    // The fiscal bit on top of the open service receipt.
    Fail(kRegistrar, FaultKind::StatusBits, {0, 0, 0x08, 0, 0, 0});
    flow_->Analyse();
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"error: '' is not a valid floating point value"});
    EXPECT_TRUE(Ticked(Indicator::Service));
    EXPECT_TRUE(Ticked(Indicator::Fiscal));
    EXPECT_FALSE(Ticked(Indicator::NoReceipt));
    EXPECT_EQ(T(Text::CloseHeading), "Фискальный чек");
    EXPECT_EQ(T(Text::Paid), "");
}

TEST_F(WorkflowTest, CancelChoosesItsCommandByTheServiceIndicatorAtThePress) {
    struct Case {
        const char *name;
        bool service;
        bool refused;
        Sent sent;
        Boxes boxes;
        const char *status;
        bool cancelTab, closeTab, buttonAfter;
        Page page;
    };
    const Case cases[] = {
        {"service closed", true, false, {{link::CodeCloseNonFiscalReceipt, ""}}, {}, "Успешно !", true, false,
         false, Page::Cancel},
        {"service refused", true, true, {{link::CodeCloseNonFiscalReceipt, ""}},
         {"Команда не разрешена", "Ошибка регистратора"}, "Ошибка регистратора - обратитесь в сервис !", true,
         true, true, Page::Cancel},
        {"cancelled", false, false, {{link::CodeCancelReceipt, ""}}, {}, "Успешно аннулирован!", true, false, false,
         Page::Cancel},
        {"not cancelled", false, true, {{link::CodeCancelReceipt, ""}},
         {"Команда не разрешена", "Чек невозможно аннулировать! Только закрыть"},
         "Чек невозможно аннулировать! Только закрыть", false, true, true, Page::Close},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(c.service ? Receipt::Service : Receipt::Fiscal, 100, 0);
        view_.tabs = {true, true, false};
        view_.Pick(Page::Cancel);
        view_.cancelEnabled = true;
        view_.ticked[static_cast<int>(Indicator::Service)] = c.service;
        flow_->Results().ErrorCount = 7;
        if (c.refused) Fail(c.sent[0].first, FaultKind::StatusBits, kNotAllowed);
        flow_->Cancel();
        EXPECT_EQ(TakeSent(), c.sent);
        EXPECT_EQ(view_.TakeBoxes(), c.boxes);
        EXPECT_EQ(T(Text::CancelStatus), c.status);
        EXPECT_EQ(Tab(Page::Cancel), c.cancelTab);
        EXPECT_EQ(Tab(Page::Close), c.closeTab);
        EXPECT_EQ(view_.cancelEnabled, c.buttonAfter);
        EXPECT_EQ(view_.active, c.page);
        sim_->clearFaults();
        flow_->ConnectOrDisconnect();
    }
}

TEST_F(WorkflowTest, CancelWithNoAnswerIsATimeoutThenTheClosingPage) {
    Analysed(Receipt::Fiscal, 100, 0);
    view_.Pick(Page::Cancel);
    Fail(link::CodeCancelReceipt, FaultKind::Silence);
    flow_->Cancel();
    EXPECT_EQ(view_.TakeBoxes(), (Boxes{"Таймаут", "Чек невозможно аннулировать! Только закрыть"}));
    EXPECT_FALSE(Tab(Page::Cancel));
    EXPECT_EQ(view_.active, Page::Close);
}

TEST_F(WorkflowTest, ChangeOfTabRefreshesTheUnpaidAmountExceptOnTheCancellationPage) {
    Analysed(Receipt::Fiscal, 12345, 5000);
    view_.Pick(Page::Cancel);
    flow_->TabChanged();
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Ticked(Indicator::Fiscal));

    struct Amounts {
        const char *answer;
        const char *shown;
    };
    const Amounts amounts[] = {{"1,1,0,0", "0.00"},      {"1,1,7,0", "0.07"}, {"1,1,45,0", "0.45"},
                               {"1,1,100,0", "1.00"},    {"1,1,12345,0", "123.45"},
                               {"1,1,100,250", "-1.50"}, {"1,1", "0.00"}};
    for (const Amounts &a : amounts) {
        SCOPED_TRACE(a.answer);
        sim_->overrideAnswer(kStatus, a.answer);
        view_.selected[static_cast<int>(Choice::PaymentType)] = 3;
        view_.ticked = {true, true, true, true};
        view_.Pick(Page::Close);
        flow_->TabChanged();
        EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}}));
        EXPECT_EQ(T(Text::Unpaid), a.shown);
        EXPECT_EQ(T(Text::AmountToPay), a.shown);
        EXPECT_EQ(view_.selected[static_cast<int>(Choice::PaymentType)], 0);
        EXPECT_EQ(view_.ticked, (std::array<bool, 4>{}));
        EXPECT_EQ(T(Text::Accumulated) + T(Text::Paid) + T(Text::AnalysisStatus), "");
    }
}

TEST_F(WorkflowTest, RefreshFailureBringsUpTheAnalysisPage) {
    Analysed(Receipt::Fiscal, 12345, 5000);
    view_.texts[Text::Unpaid] = "kept";
    view_.Pick(Page::Close);
    Fail(kStatus);
    flow_->TabChanged();
    EXPECT_EQ(view_.TakeBoxes(), (Boxes{"Ошибка приема команды", "Ошибка регистратора"}));
    EXPECT_EQ(T(Text::AnalysisStatus), "Ошибка получения информации о чеке!");
    EXPECT_EQ(view_.active, Page::Analysis);
    EXPECT_EQ(T(Text::Unpaid), "kept");

    sim_->overrideAnswer(kStatus, "1,1,12x,0");
    view_.Pick(Page::Close);
    flow_->TabChanged();
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"error: '12x' is not a valid integer value"});
    EXPECT_EQ(T(Text::Unpaid), "kept");
}

TEST_F(WorkflowTest, PaymentCarriesTheChosenTypeAndAmount) {
    struct Case {
        int item;
        const char *amount;
        const char *data;
    };
    const Case cases[] = {
        {0, "123.45", "\tP123.45"}, {1, "1", "\tC1.00"},      {2, "12.5", "\tN12.50"},
        {3, " 7e-2 ", "\tD0.07"},   {-1, "5", "\tP5.00"},
    };
    Analysed(Receipt::Fiscal, 100000, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        view_.Pick(Page::Close);
        view_.tabs = {true, true, true};
        view_.selected[static_cast<int>(Choice::PaymentType)] = c.item;
        view_.texts[Text::AmountToPay] = c.amount;
        flow_->Pay();
        const Sent sent = TakeSent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], (std::pair<int, std::string>{link::CodeReceiptTotal, c.data}));
        EXPECT_EQ(sent[1], (std::pair<int, std::string>{kStatus, "T"}));
        EXPECT_EQ(view_.TakeBoxes(), Boxes{"Успешно"});
        EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена!");
        EXPECT_FALSE(Tab(Page::Cancel));
        EXPECT_TRUE(Tab(Page::Close));
    }
}

TEST_F(WorkflowTest, AmountThatIsNotANumberSendsNothing) {
    Analysed(Receipt::Fiscal, 100, 0);
    view_.texts[Text::CloseStatus] = "kept";
    for (const char *amount : {"", "12,50", "abc", "1.2.3"}) {
        SCOPED_TRACE(amount);
        view_.texts[Text::AmountToPay] = amount;
        flow_->Pay();
        flow_->PayAndClose();
        const std::string box = "error: '" + std::string(amount) + "' is not a valid floating point value";
        EXPECT_EQ(view_.TakeBoxes(), (Boxes{box, box}));
        EXPECT_TRUE(TakeSent().empty());
        EXPECT_EQ(T(Text::CloseStatus), "kept");
        EXPECT_EQ(flow_->Results().ErrorCount, 0);
    }
}

TEST_F(WorkflowTest, AmountsThatAreNoWholeKopecksAboveZeroAreRefusedUnsent) {
    Analysed(Receipt::Fiscal, 100, 0);
    view_.texts[Text::CloseStatus] = "kept";
    const std::pair<const char *, const char *> cases[] = {
        {"0", "сумма должна быть больше нуля"},
        {"0.00", "сумма должна быть больше нуля"},
        {"-5", "сумма должна быть больше нуля"},
        {"-0.07", "сумма должна быть больше нуля"},
        {"0.004", "доли копейки не оплачиваются (не более двух знаков после точки)"},
        {"99.999", "доли копейки не оплачиваются (не более двух знаков после точки)"},
        {"1.005", "доли копейки не оплачиваются (не более двух знаков после точки)"},
        {"12345678901234567890.01", "слишком много цифр"},
        {"1e300", "слишком много цифр"},
        {"10000000000000.01", "слишком много цифр"},
    };
    for (const auto &[amount, why] : cases) {
        SCOPED_TRACE(amount);
        view_.texts[Text::AmountToPay] = amount;
        flow_->Pay();
        flow_->PayAndClose();
        const std::string box = "error: Неверная сумма оплаты \"" + std::string(amount) + "\": " + why;
        EXPECT_EQ(view_.TakeBoxes(), (Boxes{box, box}));
        EXPECT_TRUE(TakeSent().empty());
        EXPECT_EQ(T(Text::CloseStatus), "kept");
    }
}

TEST_F(WorkflowTest, AmountGoesOutToTheKopeckAsTyped) {
    const std::pair<const char *, const char *> cases[] = {
        {"12.5", "\tP12.50"}, {"1e2", "\tP100.00"}, {" 0.07 ", "\tP0.07"}, {"+3", "\tP3.00"},
        {"1.10e1", "\tP11.00"}, {"10000000000000.00", "\tP10000000000000.00"}, {".5", "\tP0.50"},
    };
    Analysed(Receipt::Fiscal, 100, 0);
    for (const auto &[amount, data] : cases) {
        SCOPED_TRACE(amount);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = amount;
        flow_->Pay();
        const Sent sent = TakeSent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), (std::pair<int, std::string>{link::CodeReceiptTotal, data}));
        view_.TakeBoxes();
    }
}

// A payment whose answer is lost may have been carried out: the totals are
// read back before anything is said, and only what they show is told.
TEST_F(WorkflowTest, PaymentOutcomes) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, FaultKind>> faults;
        Sent sent;
        Boxes boxes;
        const char *status;
        const char *unpaid;  // Edit6 afterwards
    };
    const std::pair<int, std::string> pay{link::CodeReceiptTotal, "\tP10.00"}, totals{kStatus, "T"};
    const Case cases[] = {
        {"answered", {}, {pay, totals}, {"Успешно"}, "Оплата проведена!", "90.00"},
        {"answer lost, paid", {{link::CodeReceiptTotal, FaultKind::Mute}}, {pay, totals, totals}, {"Успешно"},
         "Оплата проведена!", "90.00"},
        {"answer garbled, paid", {{link::CodeReceiptTotal, FaultKind::BadChecksum}}, {pay, totals, totals},
         {"Успешно"}, "Оплата проведена!", "90.00"},
        {"answer lost, not paid", {{link::CodeReceiptTotal, FaultKind::Silence}}, {pay, totals},
         {"Таймаут", "Ошибка регистратора"}, "Ошибка оплаты. Можете попробовать ещё раз.", "kept"},
        {"answer lost, read-back lost",
         {{link::CodeReceiptTotal, FaultKind::Mute}, {kStatus, FaultKind::Silence}},
         {pay, totals},
         {"Таймаут", "Ошибка регистратора"},
         "Оплата не подтверждена! Проверьте оплаченную сумму на регистраторе, прежде чем платить ещё раз.",
         "kept"},
        {"refused", {{link::CodeReceiptTotal, FaultKind::Nak}}, {pay},
         {"Ошибка приема команды", "Ошибка регистратора"}, "Ошибка оплаты. Можете попробовать ещё раз.", "kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 10000, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::Unpaid] = "kept";
        view_.texts[Text::AmountToPay] = "10.00";
        for (const auto &[command, kind] : c.faults) Fail(command, kind);
        flow_->Pay();
        EXPECT_EQ(TakeSent(), c.sent);
        EXPECT_EQ(view_.TakeBoxes(), c.boxes);
        EXPECT_EQ(T(Text::CloseStatus), c.status);
        EXPECT_EQ(T(Text::Unpaid), c.unpaid);
        sim_->clearFaults();
        flow_->ConnectOrDisconnect();
    }
}

TEST_F(WorkflowTest, PayAndCloseGoesOnToCloseWhenTheLostPaymentIsConfirmed) {
    Analysed(Receipt::Fiscal, 1000, 0);
    view_.Pick(Page::Close);
    view_.texts[Text::AmountToPay] = "10";
    Fail(link::CodeReceiptTotal, FaultKind::Mute);
    flow_->PayAndClose();
    EXPECT_EQ(TakeSent(), (Sent{{link::CodeReceiptTotal, "\tP10.00"},
                                {kStatus, "T"},
                                {kStatus, "T"},
                                {link::CodeCloseFiscalReceipt, ""}}));
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"Успешно"});
    EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена, чек закрыт!");
    EXPECT_EQ(sim_->receipt(), Receipt::None);
}

TEST_F(WorkflowTest, PayAndCloseOutcomes) {
    struct Case {
        const char *name;
        int failing;  // command refused, 0 for none
        Sent sent;
        Boxes boxes;
        const char *status;
        const char *analysisStatus;
    };
    const std::pair<int, std::string> pay{link::CodeReceiptTotal, "\tP1.00"}, refresh{kStatus, "T"},
        close{link::CodeCloseFiscalReceipt, ""};
    const Case cases[] = {
        {"all good", 0, {pay, refresh, close}, {"Успешно"}, "Оплата проведена, чек закрыт!", ""},
        {"payment refused", link::CodeReceiptTotal, {pay}, {"Команда не разрешена", "Ошибка регистратора"},
         "Ошибка оплаты. Можете попробовать ещё раз.", "advice"},
        {"refresh refused, close still sent", kStatus, {pay, refresh, close},
         {"Команда не разрешена", "Ошибка регистратора", "Успешно"}, "Оплата проведена, чек закрыт!",
         "Ошибка получения информации о чеке!"},
        {"close refused", link::CodeCloseFiscalReceipt, {pay, refresh, close},
         {"Команда не разрешена", "Ошибка регистратора"}, "Ошибка закрытия чека", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 100, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = "1";
        view_.texts[Text::AnalysisStatus] = "advice";
        view_.selected[static_cast<int>(Choice::PaymentType)] = 0;
        if (c.failing != 0) Fail(c.failing, FaultKind::StatusBits, kNotAllowed);
        flow_->PayAndClose();
        EXPECT_EQ(TakeSent(), c.sent);
        EXPECT_EQ(view_.TakeBoxes(), c.boxes);
        EXPECT_EQ(T(Text::CloseStatus), c.status);
        EXPECT_EQ(T(Text::AnalysisStatus), c.analysisStatus);
        sim_->clearFaults();
        flow_->ConnectOrDisconnect();
    }
}

TEST_F(WorkflowTest, CloseAloneSaysTheSameAsPayAndClose) {
    Analysed(Receipt::Fiscal, 100, 100);
    flow_->Close();
    EXPECT_EQ(TakeSent(), (Sent{{link::CodeCloseFiscalReceipt, ""}}));
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"Успешно"});
    EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена, чек закрыт!");
}

TEST_F(WorkflowTest, CommandsWhileDisconnectedAreFailuresNotSuccesses) {
    flow_->Close();
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"Ошибка регистратора"});
    EXPECT_EQ(T(Text::CloseStatus), "Ошибка закрытия чека");
    EXPECT_TRUE(TakeSent().empty());
}

}  // namespace
}  // namespace talonar::test
