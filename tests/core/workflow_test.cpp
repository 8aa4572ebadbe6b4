// The recovery workflow against the simulated registrar on a pty, seen
// through a window without a toolkit: what goes out on the wire, the boxes
// in order, the status lines, the tabs.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/journal.h"
#include "core/texts.h"
#include "core/workflow.h"
#include "fake_view.h"
#include "link/command_codes.h"
#include "link/link_internal.h"
#include "link/serial_port.h"
#include "sim/simulator.h"
#include "tests/link/fake_device_tree.h"
#include "tests/support/verdict_cases.h"
#include "tests/support/workflow_probe.h"

namespace talonar::test {
namespace {

using sim::FaultKind;
using test::FakeDeviceTree;
using sim::Receipt;
using Sent = std::vector<std::pair<int, std::string>>;
using Boxes = std::vector<std::string>;

namespace texts = core::texts;

// The numeric codes are what the simulator records and what the tests compare, so the expectations
// below read as wire traffic and not as calls into the workflow.
constexpr int kStatus = link::CodeTransactionStatus;   // 76
constexpr int kItem = link::CodeItemInfo;              // 107
constexpr int kRegistrar = link::CodeRegistrarStatus;  // 74
// One whole analysis as it goes out: three requests, in this order.
// AnalysisStopsAtTheCommandThatFails compares against a leading slice of this list, so the order
// is as much a part of the expectation as the contents.
const Sent kAnalysis = {{kStatus, "T"}, {kItem, "F"}, {kRegistrar, "X"}};

// Status bytes with "Команда не разрешена" set.
constexpr std::array<std::uint8_t, 6> kNotAllowed{0, 0x02, 0, 0, 0, 0};

// Each test gets its own journal folder, simulator and workflow, all driven through one FakeView
// that is passed for both of the workflow's view parameters. A test arranges the registrar through
// sim_, presses buttons by calling flow_, then reads the wire with TakeSent and the window through
// view_. Nothing here connects by itself: a test calls Connect or Analysed when it needs a line.
class WorkflowTest : public ::testing::Test {
protected:
    // The order matters. Both environment variables have to be in place before the workflow is
    // built and started: XDG_STATE_HOME decides where its journal goes, and TALONAR_COM1 makes
    // COM1 mean the simulator's pty. A test that changes the journal folder later has to build a
    // new workflow, as NothingThatChangesAReceiptGoesOutUnjournaled does.
    void SetUp() override {
        // A journal of this test's own: nothing an earlier one left is told.
        journalDir_ = (std::filesystem::temp_directory_path() / "talonar-workflow-XXXXXX").string();
        // mkdtemp writes the folder's real name over the X's in place, which is why it gets the
        // string's own buffer. From here on journalDir_ is the path of an existing folder, and
        // TearDown removes it by that name.
        ASSERT_NE(::mkdtemp(journalDir_.data()), nullptr);
        setenv("XDG_STATE_HOME", journalDir_.c_str(), 1);
        sim_ = std::make_unique<sim::Simulator>();
        setenv("TALONAR_COM1", sim_->devicePath().c_str(), 1);
        flow_ = std::make_unique<core::Workflow>(view_, view_);
        flow_->Start();
    }
    void TearDown() override {
        // The same call connects and disconnects, so it is guarded: on a workflow that is already
        // disconnected it would open the port again. It runs while the simulator still exists,
        // because the members are destroyed only after TearDown.
        if (flow_->Connected()) flow_->ConnectOrDisconnect();
        unsetenv("TALONAR_COM1");
        std::filesystem::remove_all(journalDir_);
    }

    void Connect() {
        flow_->ConnectOrDisconnect();
        // A failed ASSERT returns from this helper only, before the wait is shortened; the test
        // that called it carries on with its next line.
        ASSERT_TRUE(flow_->Connected());
        // A silent line ends a command after 1 s instead of 5.
        core::WorkflowProbe::ShortenWait(*flow_, 10);
    }
    // Amounts are in kopecks: 12345 is shown as 123.45. Inside the fixture the plain name Receipt
    // finds this method, so a declaration has to spell the type sim::Receipt. Before "::" only
    // types and namespaces are looked up, which is why Receipt(Receipt::Fiscal, 100, 0) compiles
    // and means both.
    void Receipt(sim::Receipt receipt, long accumulated, long paid) {
        sim_->setReceipt(receipt, accumulated, paid);
    }
    // Arms one fault for one command, to be used up once, so a repeat of the command later in the
    // same test gets a normal answer. The status bytes are for FaultKind::StatusBits. For a rule
    // that lets earlier commands pass or replaces the answer's data, see Rule below.
    void Fail(int command, FaultKind kind = FaultKind::Nak, std::array<std::uint8_t, 6> status = {}) {
        sim::FaultRule rule;
        rule.kind = kind;
        rule.command = command;
        rule.times = 1;
        rule.status = status;
        sim_->addFault(rule);
    }
    // Hands over the requests since the last call and forgets them, so every check covers just the
    // steps before it. Only the command code and its data are kept for comparison. A step whose
    // traffic is of no interest still needs a call, or its requests turn up in the next
    // expectation.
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
        // Connect toggles, so Analysed has to start from a disconnected workflow. That is why the
        // table loops that call it for every row end each round with ConnectOrDisconnect: without
        // it the next round would disconnect and the ASSERT in Connect would fail.
        Connect();
        flow_->Analyse();
        // From here a test sees only its own traffic and boxes, not those of the connect and the
        // analysis.
        TakeSent();
        view_.TakeBoxes();
        // Cash, as the refresh on the way to the closing page leaves it.
        view_.Select(Choice::PaymentType, 0);
    }

    std::string journalDir_;
    FakeView view_;
    std::unique_ptr<sim::Simulator> sim_;
    // Declared last and therefore destroyed first, while the view and the simulator it works with
    // are still alive.
    std::unique_ptr<core::Workflow> flow_;
};

TEST_F(WorkflowTest, StartChoosesComOneAtNineteenThousandTwoHundredWithThePagesHidden) {
    EXPECT_EQ(view_.selected[static_cast<int>(Choice::Port)], 0);
    EXPECT_EQ(view_.selected[static_cast<int>(Choice::Speed)], 1);
    EXPECT_FALSE(view_.pagesShown);
    // Starting the program must not touch the line: the simulator has seen no request.
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(WorkflowTest, ConnectFailureChangesNothingThenAGoodConnectAndADisconnect) {
    // Set after Start, yet it takes effect: the device behind COM1 is looked up at the press, not
    // when the workflow is made. The same holds for the way back to the simulator further down.
    setenv("TALONAR_COM1", "/nonexistent/tty", 1);
    flow_->ConnectOrDisconnect();
    // Why, in the same box: the port, its device and the system's reason.
    EXPECT_EQ(view_.TakeBoxes(),
              Boxes{"Невозможно подключить порт\n\nCOM1 (/nonexistent/tty): устройство не найдено (No such file or "
                    "directory)"});
    EXPECT_EQ(flow_->PortHandle(), -1);
    EXPECT_FALSE(flow_->Connected());
    EXPECT_FALSE(view_.pagesShown);
    // Empty because nothing has set the button's text yet in this view. A failed connect must not
    // write "Отключить" or anything else there.
    EXPECT_EQ(T(Text::ConnectButton), "");
    EXPECT_TRUE(view_.choiceEnabled[0] && view_.choiceEnabled[1]);

    setenv("TALONAR_COM1", sim_->devicePath().c_str(), 1);
    // Leftovers put there on purpose, so that clearing them is visible. A good connect has to
    // untick the indicators and empty the accumulated amount, while the cancellation status is
    // left as it was.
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
    // Neither connecting nor disconnecting sends a command; the registrar is first asked by the
    // analysis.
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(WorkflowTest, SpeedTypedOverTheListConnectsNothing) {
    // -1 stands for no list item selected, which is what typing over the list leaves. The press
    // then does nothing at all: no box, no port state text.
    view_.selected[static_cast<int>(Choice::Speed)] = -1;
    flow_->ConnectOrDisconnect();
    EXPECT_FALSE(flow_->Connected());
    EXPECT_TRUE(view_.TakeBoxes().empty());
    EXPECT_EQ(view_.portState, "");
}

// The port list as the window is made: COM1..COM8, then each adapter that
// no COMn reaches already. An adapter's item opens that device, by its
// stable by-id name.
TEST_F(WorkflowTest, AdaptersFollowComEightAndTheirItemOpensThatDevice) {
    FakeDeviceTree tree;
    tree.Device("ttyUSB0", sim_->devicePath());  // the registrar, behind an adapter
    tree.Device("ttyUSB1");                       // no serial line behind it
    const std::string byId = "usb-FTDI_FT232R_USB_UART_A1-if00-port0";
    tree.ById(byId, "ttyUSB0");
    tree.Sysfs("ttyUSB0", "1-2", "FT232R USB UART", "FTDI");
    // The list is rebuilt as plain strings so that a mismatch prints both lists in full.
    auto items = [](const core::Workflow &flow) {
        std::vector<std::string> out;
        for (const core::PortEntry &e : flow.Ports()) out.push_back(e.item);
        return out;
    };
    const std::vector<std::string> coms = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
    std::vector<std::string> expected = coms;

    // COM1 is the simulator's line already (SetUp): its adapter is not offered again.
    expected.push_back("ttyUSB1");
    // A throwaway workflow is enough, since the list is ready on construction. ttyUSB0 leads to
    // the same pty as COM1 and is left out, so only ttyUSB1 follows the eight COM items.
    EXPECT_EQ(items(core::Workflow(view_, view_, nullptr, serial::AdapterDevicesUnder(tree.Root()))), expected);

    // With COM1 pointing elsewhere, no COM item reaches the simulator any more, so the second
    // workflow must offer ttyUSB0 as well. It gets a view of its own, because the fixture's view
    // already belongs to flow_.
    setenv("TALONAR_COM1", "/nonexistent/tty", 1);
    FakeView view;
    core::Workflow flow(view, view, nullptr, serial::AdapterDevicesUnder(tree.Root()));
    flow.Start();
    expected = coms;
    // An adapter that the device tree describes shows its product name after the device name; one
    // without a description shows the device name alone.
    expected.insert(expected.end(), {"ttyUSB0: FT232R USB UART", "ttyUSB1"});
    EXPECT_EQ(items(flow), expected);
    EXPECT_EQ(view.selected[static_cast<int>(Choice::Port)], 0);

    // Items 0 to 7 are COM1 to COM8, so 8 is ttyUSB0 and 9 is ttyUSB1. The one that cannot open is
    // tried first, which also shows that a failed connect does not stand in the way of the next.
    view.Select(Choice::Port, 9);
    flow.ConnectOrDisconnect();
    // The adapter's item opens its device, which here is a plain file: the
    // box names it and why it did not open.
    EXPECT_EQ(view.TakeBoxes(), Boxes{"Невозможно подключить порт\n\n" + (std::filesystem::path(tree.Root()) / "dev/ttyUSB1").string() +
                                      ": устройство не является последовательным портом (Inappropriate ioctl for "
                                      "device)"});
    EXPECT_FALSE(flow.Connected());

    view.Select(Choice::Port, 8);
    flow.ConnectOrDisconnect();
    ASSERT_TRUE(flow.Connected());
    EXPECT_TRUE(view.TakeBoxes().empty());
    // The fixture's helpers act on sim_, and this local workflow talks to the same simulator
    // through the adapter. An empty registrar is enough: the three requests arriving there prove
    // which device was opened.
    Receipt(Receipt::None, 0, 0);
    flow.Analyse();
    EXPECT_EQ(TakeSent(), kAnalysis);
    EXPECT_EQ(view.TakeBoxes(), Boxes{});
    flow.ConnectOrDisconnect();
    EXPECT_FALSE(flow.Connected());
}

TEST_F(WorkflowTest, AnalysisOfEachReceipt) {
    // One connection serves every row, so each analysis has to replace whatever the row before
    // left in the ticks, tabs and texts.
    Connect();
    for (const testing::VerdictCase &c : testing::kVerdictCases) {
        SCOPED_TRACE(c.name);
        Receipt(c.receipt, c.accumulated, c.paid);
        // Reset by hand, so that the values checked after Analyse come from this row and not from
        // the one before. A null heading or amount in the table means the text must be empty.
        view_.cancelEnabled = false;
        view_.texts[Text::CloseHeading] = "";
        const int busyBefore = view_.commands;
        flow_->Analyse();
        EXPECT_EQ(TakeSent(), kAnalysis);
        EXPECT_TRUE(view_.TakeBoxes().empty());
        // Exactly one indicator may be on. Comparing the whole array also catches a tick left over
        // from the previous row.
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

// A failed command ends the analysis: the ones after it are not sent, and the window keeps what
// the steps before had already shown. The accumulated amount comes with the first answer, so it
// stays "old" only when that first command fails; with a later failure it is already 123.45.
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
        // Markers from before the press: the amount shows how far the analysis got, and the tick
        // shows that a failed analysis leaves the indicators alone.
        view_.texts[Text::Accumulated] = "old";
        view_.ticked = {true, false, false, false};
        Fail(c.command, c.kind, kNotAllowed);
        flow_->Analyse();
        // The first c.sent requests of a normal analysis, so a command sent after the failing one
        // would show up as an extra entry.
        EXPECT_EQ(TakeSent(), Sent(kAnalysis.begin(), kAnalysis.begin() + c.sent));
        // Two boxes in this order: first what went wrong with the command itself, then the
        // workflow's own verdict.
        EXPECT_EQ(view_.TakeBoxes(), (Boxes{c.callbackBox, "Ошибка регистратора"}));
        EXPECT_EQ(T(Text::AnalysisStatus), "Ошибка регистратора - продолжение невозможно!");
        EXPECT_EQ(T(Text::Accumulated), c.amountsLeft);
        EXPECT_EQ(view_.ticked, (std::array<bool, 4>{true, false, false, false}));
        // One in every round: the count does not add up over the rounds, although all three use
        // the same connection.
        EXPECT_EQ(flow_->ErrorCount(), 1);
    }
}

// Both kinds reported open: the verdict of every face, nothing offered.
TEST_F(WorkflowTest, ServiceAndFiscalBitsTogetherOfferNothing) {
    // The simulator is given one kind of receipt at a time, so the second one can only come from a
    // status bit added to the answer of the registrar status command.
    Receipt(Receipt::Service, 0, 0);
    Connect();
    // The fiscal bit on top of the open service receipt.
    Fail(kRegistrar, FaultKind::StatusBits, {0, 0, 0x08, 0, 0, 0});
    flow_->Analyse();
    EXPECT_EQ(view_.TakeBoxes(), Boxes{texts::kBothReceipts});
    EXPECT_TRUE(Ticked(Indicator::Service));
    EXPECT_TRUE(Ticked(Indicator::Fiscal));
    EXPECT_FALSE(Ticked(Indicator::NoReceipt));
    EXPECT_EQ(T(Text::AnalysisStatus), texts::kBothReceipts);
    EXPECT_EQ(T(Text::Paid), "");
    EXPECT_FALSE(view_.tabs[1]);
    EXPECT_FALSE(view_.tabs[2]);
}

// The service indicator alone picks the command: ticked sends the close of a non-fiscal receipt,
// unticked the cancellation. The two differ when refused. A refused service close leaves the page
// and button as they were, while a refused cancellation means the receipt can only be closed, so
// the cancellation tab goes and the closing page comes up.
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
        // A start that differs from both possible outcomes in at least one tab, so a row cannot
        // pass merely because nothing was touched.
        view_.tabs = {true, true, false};
        view_.Pick(Page::Cancel);
        view_.cancelEnabled = true;
        // Set by hand after the analysis, because the choice is made from the tick as it stands at
        // the press.
        view_.ticked[static_cast<int>(Indicator::Service)] = c.service;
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
        // Brings the workflow back to disconnected, which the Analysed of the next row relies on.
        flow_->ConnectOrDisconnect();
    }
}

TEST_F(WorkflowTest, CancelWithNoAnswerIsATimeoutThenTheClosingPage) {
    Analysed(Receipt::Fiscal, 100, 0);
    view_.Pick(Page::Cancel);
    // Silence loses the command as well as the answer, so the receipt is still open when the
    // workflow looks again, and the outcome is that of a refused cancellation. With Mute the
    // command is carried out and only the answer is lost; see
    // LostAnswersToCloseAndCancelAreReadBack.
    Fail(link::CodeCancelReceipt, FaultKind::Silence);
    flow_->Cancel();
    EXPECT_EQ(view_.TakeBoxes(), (Boxes{"Таймаут", "Чек невозможно аннулировать! Только закрыть"}));
    EXPECT_FALSE(Tab(Page::Cancel));
    EXPECT_EQ(view_.active, Page::Close);
}

TEST_F(WorkflowTest, ChangeOfTabRefreshesTheUnpaidAmountExceptOnTheCancellationPage) {
    Analysed(Receipt::Fiscal, 12345, 5000);
    // The cancellation page is the exception: a refresh there sends nothing and leaves the ticks
    // alone. Cancel picks its command by the service tick, so clearing it here would change what
    // the button does.
    view_.Pick(Page::Cancel);
    flow_->Refresh();
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Ticked(Indicator::Fiscal));

    struct Amounts {
        const char *answer;
        const char *shown;
    };
    // The amount shown is the third field less the fourth, in kopecks: "1,1,100,250" gives 100 -
    // 250 = -150, shown as -1.50. The small values check the padding (7 is 0.07), and 3000000000
    // does not fit a signed 32-bit number.
    const Amounts amounts[] = {{"1,1,0,0", "0.00"},      {"1,1,7,0", "0.07"}, {"1,1,45,0", "0.45"},
                               {"1,1,100,0", "1.00"},    {"1,1,12345,0", "123.45"},
                               {"1,1,100,250", "-1.50"}, {"1,1,3000000000,0", "30000000.00"}};
    for (const Amounts &a : amounts) {
        SCOPED_TRACE(a.answer);
        sim_->overrideAnswer(kStatus, a.answer);
        // Set away from what the refresh must leave behind: the payment type goes back to cash,
        // item 0, and every indicator is unticked.
        view_.selected[static_cast<int>(Choice::PaymentType)] = 3;
        view_.ticked = {true, true, true, true};
        view_.Pick(Page::Close);
        flow_->Refresh();
        EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}}));
        EXPECT_EQ(T(Text::Unpaid), a.shown);
        EXPECT_EQ(T(Text::AmountToPay), a.shown);
        EXPECT_EQ(view_.selected[static_cast<int>(Choice::PaymentType)], 0);
        EXPECT_EQ(view_.ticked, (std::array<bool, 4>{}));
        // Joined into one string, so all three texts have to be empty for this to hold.
        EXPECT_EQ(T(Text::Accumulated) + T(Text::Paid) + T(Text::AnalysisStatus), "");
    }
    // A missing amount is not 0, and no number is no amount: the conversion
    // error of the field, and the page keeps what it showed.
    const std::pair<const char *, const char *> unreadable[] = {{"1,1", "''"}, {"1,1,12x,0", "'12x'"}, {"1,1,100,99999999999999999", "'99999999999999999'"}};
    for (const auto &[answer, named] : unreadable) {
        SCOPED_TRACE(answer);
        sim_->overrideAnswer(kStatus, answer);
        // Both texts get a marker, because an unreadable answer must change neither; the joined
        // check below reads "keptkept" only if both survived.
        view_.texts[Text::Unpaid] = view_.texts[Text::AmountToPay] = "kept";
        flow_->Refresh();
        EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}}));
        EXPECT_EQ(view_.TakeBoxes(), Boxes{"error: " + std::string(named) + " is not a valid integer value"});
        EXPECT_EQ(T(Text::Unpaid) + T(Text::AmountToPay), "keptkept");
    }
}

// Two different failures. When the command itself fails, the operator is taken to the analysis
// page with a message there. When the answer arrives but an amount in it cannot be read, there is
// only the conversion error. In both the old unpaid amount stays.
TEST_F(WorkflowTest, RefreshFailureBringsUpTheAnalysisPage) {
    Analysed(Receipt::Fiscal, 12345, 5000);
    view_.texts[Text::Unpaid] = "kept";
    view_.Pick(Page::Close);
    Fail(kStatus);
    flow_->Refresh();
    EXPECT_EQ(view_.TakeBoxes(), (Boxes{"Ошибка приема команды", "Ошибка регистратора"}));
    EXPECT_EQ(T(Text::AnalysisStatus), "Ошибка получения информации о чеке!");
    EXPECT_EQ(view_.active, Page::Analysis);
    EXPECT_EQ(T(Text::Unpaid), "kept");

    sim_->overrideAnswer(kStatus, "1,1,12x,0");
    view_.Pick(Page::Close);
    flow_->Refresh();
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"error: '12x' is not a valid integer value"});
    EXPECT_EQ(T(Text::Unpaid), "kept");
}

TEST_F(WorkflowTest, PaymentCarriesTheChosenTypeAndAmount) {
    struct Case {
        int item;
        const char *amount;
        const char *data;
    };
    // The item picks the letter: 0 is P, 1 is C, 2 is N, 3 is D. The amount goes out with two
    // decimals whatever was typed, so "1" becomes 1.00 and " 7e-2 " becomes 0.07.
    const Case cases[] = {
        {0, "123.45", "\tP123.45"}, {1, "1", "\tC1.00"},      {2, "12.5", "\tN12.50"},
        {3, " 7e-2 ", "\tD0.07"},
    };
    // Analysed once, so the payments add up on one receipt of 1000.00. The four together are
    // 123.45 + 1.00 + 12.50 + 0.07 = 137.02, well below the total, so no row is turned away as
    // more than is owed.
    Analysed(Receipt::Fiscal, 100000, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        view_.Pick(Page::Close);
        // All tabs on before each payment, so that the cancellation tab being off afterwards is
        // the doing of this payment.
        view_.tabs = {true, true, true};
        view_.selected[static_cast<int>(Choice::PaymentType)] = c.item;
        view_.texts[Text::AmountToPay] = c.amount;
        flow_->Pay();
        // The reference, the payment, the refresh.
        EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}, {link::CodeReceiptTotal, c.data}, {kStatus, "T"}}));
        EXPECT_EQ(view_.TakeBoxes(), Boxes{"Успешно"});
        EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена!");
        EXPECT_FALSE(Tab(Page::Cancel));
        EXPECT_TRUE(Tab(Page::Close));
    }
}

TEST_F(WorkflowTest, AmountThatIsNotANumberSendsNothing) {
    Analysed(Receipt::Fiscal, 100, 0);
    view_.texts[Text::CloseStatus] = "kept";
    // Empty, several separators, letters: none of them is an amount. The text is judged before the
    // reference read, so not even a status request goes out, and both buttons answer with the same
    // box.
    for (const char *amount : {"", "12,5,0", "1,2.5", "abc", "1.2.3"}) {
        SCOPED_TRACE(amount);
        view_.texts[Text::AmountToPay] = amount;
        flow_->Pay();
        flow_->PayAndClose();
        const std::string box = "error: Неверная сумма оплаты \"" + std::string(amount) + "\": это не сумма";
        EXPECT_EQ(view_.TakeBoxes(), (Boxes{box, box}));
        EXPECT_TRUE(TakeSent().empty());
        EXPECT_EQ(T(Text::CloseStatus), "kept");
    }
}

TEST_F(WorkflowTest, AmountsThatAreNoWholeKopecksAboveZeroAreRefusedUnsent) {
    Analysed(Receipt::Fiscal, 100, 0);
    view_.texts[Text::CloseStatus] = "kept";
    // Which reason is given depends on the value. -0.07 is whole kopecks but not above zero; 0.004
    // is above zero but not whole kopecks. 10000000000000.01 is one kopeck over the largest amount
    // that AmountGoesOutToTheKopeckAsTyped sees accepted.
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
    // A comma works as the decimal point, spaces around the amount are dropped, and an exponent is
    // worked out: 1.10e1 is 11.00. Most of these exceed the 1.00 owed, which goes through only
    // because Analysed leaves the type on cash, where change is given.
    const std::pair<const char *, const char *> cases[] = {
        {"12.5", "\tP12.50"}, {"73,45", "\tP73.45"}, {" 0,5 ", "\tP0.50"}, {"1e2", "\tP100.00"}, {" 0.07 ", "\tP0.07"}, {"+3", "\tP3.00"},
        {"1.10e1", "\tP11.00"}, {"10000000000000.00", "\tP10000000000000.00"}, {".5", "\tP0.50"},
    };
    for (const auto &[amount, data] : cases) {
        SCOPED_TRACE(amount);
        Analysed(Receipt::Fiscal, 100, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = amount;
        flow_->Pay();
        const Sent sent = TakeSent();
        // Guards the index below: request 0 is the reference read, request 1 the payment. What
        // follows the payment is not this test's concern.
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[1], (std::pair<int, std::string>{link::CodeReceiptTotal, data}));
        view_.TakeBoxes();
        flow_->ConnectOrDisconnect();
    }
}

// Builds a one-time rule for the case tables. skip lets that many requests of the command through
// first: for a payment, skip 0 on the status command hits the reference, and skip 1 hits the next
// status read, which is the read-back if the answer was lost and the refresh otherwise. data is
// the answer used by FaultKind::AnswerData.
sim::FaultRule Rule(int command, FaultKind kind, int skip = 0, std::string data = {}) {
    sim::FaultRule rule;
    rule.kind = kind;
    rule.command = command;
    rule.times = 1;
    rule.skip = skip;
    rule.data = std::move(data);
    return rule;
}

// The same one-time rule with a pause, used for an answer that arrives some time after the NAK.
sim::FaultRule Late(int command, FaultKind kind, int pauseMs) {
    sim::FaultRule rule = Rule(command, kind);
    rule.pauseMs = pauseMs;
    return rule;
}

// Refused by a status bit: a whole answer that says the command was not carried out.
sim::FaultRule Refused(int command) {
    sim::FaultRule rule = Rule(command, FaultKind::StatusBits);
    rule.status = kNotAllowed;
    return rule;
}

// The payment reads its reference just before it goes out; when its answer
// is lost, the totals are read back before anything is said, and only a
// whole read-back of the same receipt decides. What cannot tell is never
// "not paid": the payment is not offered again until the amounts are read.
TEST_F(WorkflowTest, PaymentOutcomes) {
    const std::string doubt = "warning: " + texts::PaymentInDoubt(1000, 0);
    const char *paid = "Оплата проведена!";
    const char *failed = "Ошибка оплаты. Можете попробовать ещё раз.";
    struct Case {
        const char *name;
        std::vector<sim::FaultRule> faults;
        Sent sent;
        Boxes boxes;
        std::string status;
        const char *unpaid;  // Edit6 afterwards; Edit7 holds the same, or "" when in doubt
        bool inDoubt;
    };
    const std::pair<int, std::string> pay{link::CodeReceiptTotal, "\tP10.00"}, totals{kStatus, "T"};
    const int k53 = link::CodeReceiptTotal;
    // Counting the status requests tells the path. One after the payment is the refresh when the
    // payment was answered, or a read-back that did not confirm it. Two are a read-back that did,
    // then the refresh. None means the registrar refused outright, so there was nothing to find
    // out. Without a usable reference the payment is not sent at all.
    const Case cases[] = {
        {"answered", {}, {totals, pay, totals}, {"Успешно"}, paid, "90.00", false},
        {"a NAK after the whole answer", {Rule(k53, FaultKind::NakAfter)}, {totals, pay, totals}, {"Успешно"}, paid,
         "90.00", false},
        {"answer lost, paid", {Rule(k53, FaultKind::Mute)}, {totals, pay, totals, totals}, {"Успешно"}, paid,
         "90.00", false},
        {"answer garbled, paid", {Rule(k53, FaultKind::BadChecksum)}, {totals, pay, totals, totals}, {"Успешно"},
         paid, "90.00", false},
        {"answer lost, nothing paid", {Rule(k53, FaultKind::Silence)}, {totals, pay, totals},
         {"Таймаут", "Ошибка регистратора"}, failed, "kept", false},
        {"answer lost, read-back lost", {Rule(k53, FaultKind::Mute), Rule(kStatus, FaultKind::Silence, 1)},
         {totals, pay, totals}, {doubt}, texts::kPaymentNotConfirmed, "", true},
        {"answer lost, read-back without the paid field",
         {Rule(k53, FaultKind::Mute), Rule(kStatus, FaultKind::AnswerData, 1, "1,1")}, {totals, pay, totals},
         {doubt}, texts::kPaymentNotConfirmed, "", true},
        {"answer lost, read-back of a receipt no longer open",
         {Rule(k53, FaultKind::Mute), Rule(kStatus, FaultKind::AnswerData, 1, "0,0,0,0")}, {totals, pay, totals},
         {doubt}, texts::kPaymentNotConfirmed, "", true},
        {"answer lost, paid grew by another amount",
         {Rule(k53, FaultKind::Mute), Rule(kStatus, FaultKind::AnswerData, 1, "1,1,10000,1500")},
         {totals, pay, totals}, {doubt}, texts::kPaymentNotConfirmed, "", true},
        {"a NAK, then the whole answer late", {Late(k53, FaultKind::NakThenLate, 500)}, {totals, pay, totals, totals},
         {"Успешно"}, paid, "90.00", false},
        {"a NAK, nothing paid", {Rule(k53, FaultKind::Nak)}, {totals, pay, totals},
         {"Ошибка приема команды", "Ошибка регистратора"}, failed, "kept", false},
        {"a NAK, read-back lost", {Rule(k53, FaultKind::Nak), Rule(kStatus, FaultKind::Silence, 1)},
         {totals, pay, totals}, {doubt}, texts::kPaymentNotConfirmed, "", true},
        {"refused by the registrar", {Refused(k53)}, {totals, pay}, {"Команда не разрешена", "Ошибка регистратора"},
         failed, "kept", false},
        {"answer lost, read-back of a closed receipt with the amounts as before",
         {Rule(k53, FaultKind::Silence), Rule(kStatus, FaultKind::AnswerData, 1, "0,0,10000,0")},
         {totals, pay, totals}, {doubt}, texts::kPaymentNotConfirmed, "", true},
        {"reference lost", {Rule(kStatus, FaultKind::Nak)}, {totals},
         {"Ошибка приема команды", "Ошибка регистратора"}, "kept", "kept", false},
        {"reference of a closed receipt", {Rule(kStatus, FaultKind::AnswerData, 0, "0,0,0,0")}, {totals},
         {texts::kPaymentNotSentClosed}, texts::kPaymentNotSentClosed, "kept", false},
        {"reference without amounts", {Rule(kStatus, FaultKind::AnswerData, 0, "1,1,,")}, {totals},
         {texts::kPaymentNotSentUnreadable}, texts::kPaymentNotSentUnreadable, "kept", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 10000, 0);
        view_.Pick(Page::Close);
        // "kept" marks texts that this payment did not write. It is also what the unpaid column
        // holds for the rows in which no refresh followed.
        view_.texts[Text::Unpaid] = view_.texts[Text::CloseStatus] = "kept";
        view_.texts[Text::AmountToPay] = "10.00";
        // Cleared, so that the focus checked below must have been set by this payment.
        view_.focus.reset();
        for (const sim::FaultRule &rule : c.faults) sim_->addFault(rule);
        flow_->Pay();
        EXPECT_EQ(TakeSent(), c.sent);
        EXPECT_EQ(view_.TakeBoxes(), c.boxes);
        EXPECT_EQ(T(Text::CloseStatus), c.status);
        EXPECT_EQ(T(Text::Unpaid), c.unpaid);
        // Three outcomes for the amount field: empty when in doubt, the typed 10.00 when nothing
        // was paid and a retry is sensible, and otherwise the new unpaid amount, 100.00 - 10.00 =
        // 90.00.
        EXPECT_EQ(T(Text::AmountToPay), c.inDoubt ? "" : c.unpaid == std::string("kept") ? "10.00" : c.unpaid);
        EXPECT_EQ(view_.paymentEnabled, !c.inDoubt);
        // Whatever came of it, Enter on the closing page pays nothing more.
        if (view_.active == Page::Close) {
            EXPECT_EQ(view_.focus, Text::AmountToPay);
        }
        sim_->clearFaults();
        flow_->ConnectOrDisconnect();
    }
}

// Since the analysis the paid amount changed on the registrar's keyboard: a
// payment it never carried out is not taken for the one whose answer was lost.
TEST_F(WorkflowTest, LostPaymentIsJudgedAgainstTheTotalsReadJustBefore) {
    Analysed(Receipt::Fiscal, 10000, 0);
    // The analysis saw nothing paid; now 10.00 is, the very amount about to be paid. Against the
    // analysis, the read-back of 1000 would look like this payment having gone through. Against
    // the reference read just before it, 1000 is no change, so the payment did not happen.
    sim_->setReceipt(Receipt::Fiscal, 10000, 1000);
    view_.Pick(Page::Close);
    view_.texts[Text::AmountToPay] = "10.00";
    Fail(link::CodeReceiptTotal, FaultKind::Silence);
    flow_->Pay();
    EXPECT_EQ(view_.TakeBoxes(), (Boxes{"Таймаут", "Ошибка регистратора"}));
    EXPECT_EQ(T(Text::CloseStatus), "Ошибка оплаты. Можете попробовать ещё раз.");
    // Still only the amount keyed in by hand: the silent payment added nothing.
    EXPECT_EQ(sim_->paid(), 1000);
}

// In doubt, nothing pays again until the amounts are read anew: then the
// buttons come back.
TEST_F(WorkflowTest, PaymentInDoubtIsOfferedAgainOnlyAfterTheAmountsAreRead) {
    Analysed(Receipt::Fiscal, 10000, 0);
    view_.Pick(Page::Close);
    view_.texts[Text::AmountToPay] = "10.00";
    sim_->addFault(Rule(link::CodeReceiptTotal, FaultKind::Mute));
    // skip 1 spares the reference, so the payment goes out, loses its answer, and then loses its
    // read-back too. That is the shortest way into doubt.
    sim_->addFault(Rule(kStatus, FaultKind::Silence, 1));
    flow_->Pay();
    ASSERT_FALSE(view_.paymentEnabled);
    view_.TakeBoxes();
    TakeSent();
    flow_->Refresh();
    EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}}));
    EXPECT_TRUE(view_.paymentEnabled);
    // The payment had in fact been carried out, as Mute loses only the answer. Reading the amounts
    // shows it: 100.00 - 10.00 leaves 90.00 to offer.
    EXPECT_EQ(T(Text::AmountToPay), "90.00");
    // Switched off by hand to show that an analysis brings the buttons back as well, not just a
    // refresh.
    view_.paymentEnabled = false;
    flow_->Analyse();
    EXPECT_TRUE(view_.paymentEnabled);
}

// Amounts beyond 32 bits through the analysis, the refresh, the payment's
// reference and its read-back.
TEST_F(WorkflowTest, ThirtyMillionIsPaidOnceAndClosed) {
    // 3000000000 kopecks is more than a signed 32-bit number holds (2147483647), so a narrow type
    // anywhere along the way would show up as a wrong text or a refused payment.
    Analysed(Receipt::Fiscal, 3'000'000'000, 0);
    view_.Pick(Page::Close);
    flow_->Refresh();
    EXPECT_EQ(T(Text::Unpaid), "30000000.00");
    ASSERT_EQ(T(Text::AmountToPay), "30000000.00");
    TakeSent();
    Fail(link::CodeReceiptTotal, FaultKind::Mute);
    flow_->PayAndClose();
    // Reference, payment, read-back because the answer was lost, refresh, close. The payment
    // appears once: a lost answer is looked into and not sent again.
    EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"},
                                {link::CodeReceiptTotal, "\tP30000000.00"},
                                {kStatus, "T"},
                                {kStatus, "T"},
                                {link::CodeCloseFiscalReceipt, ""}}));
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"Успешно"});
    EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена, чек закрыт!");
    EXPECT_EQ(sim_->receipt(), Receipt::None);
}

// After a payment that went through, the amount just paid is never offered
// again, whatever the refresh does.
TEST_F(WorkflowTest, PaidIsToldFirstAndNotOfferedAgainWhenTheRefreshFails) {
    // skip 1 lets the reference through and hits the refresh after a payment that was answered
    // properly.
    const std::pair<const char *, sim::FaultRule> refreshes[] = {
        {"refused", Rule(kStatus, FaultKind::Nak, 1)},
        {"paid field missing", Rule(kStatus, FaultKind::AnswerData, 1, "1,1")},
    };
    for (const auto &[name, fault] : refreshes) {
        SCOPED_TRACE(name);
        Analysed(Receipt::Fiscal, 12345, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = view_.texts[Text::Unpaid] = "123.45";
        sim_->addFault(fault);
        flow_->Pay();
        const Boxes boxes = view_.TakeBoxes();
        // More boxes may follow about the refresh; what counts is that there is at least one and
        // that the first tells of the payment.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), "Успешно");
        EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена!");
        EXPECT_EQ(T(Text::AmountToPay), "");
        EXPECT_EQ(T(Text::Unpaid), "");
        // A second press right away. The emptied field makes it fail as no amount, and the
        // simulator's paid total below confirms that only one payment arrived.
        flow_->Pay();
        EXPECT_EQ(view_.TakeBoxes(), Boxes{"error: Неверная сумма оплаты \"\": это не сумма"});
        EXPECT_EQ(sim_->paid(), 12345);
        sim_->clearFaults();
        flow_->ConnectOrDisconnect();
    }
}

// What the registrar cannot settle is refused before the payment goes out.
TEST_F(WorkflowTest, AmountsTheReceiptCannotSettleAreRefused) {
    struct Case {
        int item;
        const char *amount;
        bool thenClose;
        const char *why;  // empty: paid
    };
    // Owed is 123.45 - 50.00 = 73.45. One kopeck more is refused for anything but cash, while the
    // exact sum passes. Cash may exceed it, but may not fall short when the receipt is to be
    // closed in the same press.
    const Case cases[] = {
        {3, "73.46", false, "больше неоплаченной суммы 73.45; сдача выдаётся только с наличных"},
        {1, "1000", false, "больше неоплаченной суммы 73.45; сдача выдаётся только с наличных"},
        {3, "73.45", false, ""},
        {0, "100", false, ""},  // cash: change is given
        {0, "10", true, "меньше неоплаченной суммы 73.45, чек не закроется"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        Analysed(Receipt::Fiscal, 12345, 5000);
        view_.Pick(Page::Close);
        view_.selected[static_cast<int>(Choice::PaymentType)] = c.item;
        view_.texts[Text::AmountToPay] = c.amount;
        c.thenClose ? flow_->PayAndClose() : flow_->Pay();
        const Sent sent = TakeSent();
        if (*c.why != '\0') {
            // The reference read is expected even for a refusal, because the unpaid amount it is
            // judged against comes from there. Only the payment itself is held back.
            EXPECT_EQ(sent, (Sent{{kStatus, "T"}}));
            EXPECT_EQ(view_.TakeBoxes(),
                      Boxes{"error: Неверная сумма оплаты \"" + std::string(c.amount) + "\": " + c.why});
        } else {
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent[1].first, link::CodeReceiptTotal);
        }
        view_.TakeBoxes();
        flow_->ConnectOrDisconnect();
    }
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
    // Each step runs only if the one before allows it: a refused payment stops refresh and close.
    // The success box waits for the close, so a refused close shows no success box, and only the
    // status line tells that the payment went through.
    const Case cases[] = {
        {"all good", 0, {refresh, pay, refresh, close}, {"Успешно"}, "Оплата проведена, чек закрыт!", ""},
        {"payment refused", link::CodeReceiptTotal, {refresh, pay}, {"Команда не разрешена", "Ошибка регистратора"},
         "Ошибка оплаты. Можете попробовать ещё раз.", "advice"},
        {"close refused", link::CodeCloseFiscalReceipt, {refresh, pay, refresh, close},
         {"Команда не разрешена", "Ошибка регистратора"}, "Оплата проведена! Ошибка закрытия чека", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 100, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = "1";
        // A marker for whether the refresh ran: it empties the analysis status, so "advice"
        // survives only where the payment was refused and no refresh followed.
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
    // The refresh after the payment refused: the close still goes out.
    Analysed(Receipt::Fiscal, 100, 0);
    view_.Pick(Page::Close);
    view_.texts[Text::AmountToPay] = "1";
    // Hits the refresh and not the reference. The payment is already certain at that point, so
    // failing to read the amounts is reported but does not hold back the close.
    sim_->addFault(Rule(kStatus, FaultKind::Nak, 1));
    flow_->PayAndClose();
    EXPECT_EQ(TakeSent(), (Sent{refresh, pay, refresh, close}));
    EXPECT_EQ(view_.TakeBoxes(), (Boxes{"Ошибка приема команды", "Ошибка регистратора", "Успешно"}));
    EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена, чек закрыт!");
    EXPECT_EQ(T(Text::AnalysisStatus), "Ошибка получения информации о чеке!");
}

// A lost answer to a command that ends the receipt is read back from the
// registrar's status before anything is told.
TEST_F(WorkflowTest, LostAnswersToCloseAndCancelAreReadBack) {
    struct Case {
        const char *name;
        sim::Receipt receipt;
        long paid;
        // The button under test as a pointer to member, so that closing and cancelling share one
        // loop.
        void (core::Workflow::*press)();
        int command;
        std::vector<sim::FaultRule> faults;
        Boxes boxes;
        Text status;
        const char *said;
    };
    const int k56 = link::CodeCloseFiscalReceipt, k57 = link::CodeCancelReceipt,
              k39 = link::CodeCloseNonFiscalReceipt;
    const char *unknown = texts::kChangeNotConfirmed;
    // Mute and BadChecksum spoil only the answer, so the read-back finds the receipt gone and the
    // press counts as done. Silence loses the command too: the receipt is still open and the press
    // has failed. When the read-back fails as well, neither may be claimed, and the operator is
    // told that the change is not confirmed.
    const Case cases[] = {
        {"close done", Receipt::Fiscal, 100, &core::Workflow::Close, k56, {Rule(k56, FaultKind::Mute)},
         {"Успешно"}, Text::CloseStatus, "Оплата проведена, чек закрыт!"},
        {"close not done", Receipt::Fiscal, 100, &core::Workflow::Close, k56, {Rule(k56, FaultKind::Silence)},
         {"Таймаут", "Ошибка регистратора"}, Text::CloseStatus, "Ошибка закрытия чека"},
        {"close unknown", Receipt::Fiscal, 100, &core::Workflow::Close, k56,
         {Rule(k56, FaultKind::Mute), Rule(kRegistrar, FaultKind::Silence)}, {unknown}, Text::CloseStatus, unknown},
        {"cancel done", Receipt::Fiscal, 0, &core::Workflow::Cancel, k57, {Rule(k57, FaultKind::BadChecksum)}, {},
         Text::CancelStatus, "Успешно аннулирован!"},
        {"cancel unknown", Receipt::Fiscal, 0, &core::Workflow::Cancel, k57,
         {Rule(k57, FaultKind::Mute), Rule(kRegistrar, FaultKind::Nak)}, {unknown}, Text::CancelStatus, unknown},
        {"service close done", Receipt::Service, 0, &core::Workflow::Cancel, k39, {Rule(k39, FaultKind::Mute)}, {},
         Text::CancelStatus, "Успешно !"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(c.receipt, 100, c.paid);
        for (const sim::FaultRule &rule : c.faults) sim_->addFault(rule);
        (flow_.get()->*c.press)();
        // One read-back of the registrar status and no repeat of the command, whatever the
        // outcome.
        EXPECT_EQ(TakeSent(), (Sent{{c.command, ""}, {kRegistrar, "X"}}));
        EXPECT_EQ(view_.TakeBoxes(), c.boxes);
        EXPECT_EQ(T(c.status), c.said);
        sim_->clearFaults();
        flow_->ConnectOrDisconnect();
    }
}

TEST_F(WorkflowTest, CloseAloneSaysTheSameAsPayAndClose) {
    // Already paid in full, so the close is the only thing left to do. Its answer arrives, so no
    // read-back follows it.
    Analysed(Receipt::Fiscal, 100, 100);
    flow_->Close();
    EXPECT_EQ(TakeSent(), (Sent{{link::CodeCloseFiscalReceipt, ""}}));
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"Успешно"});
    EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена, чек закрыт!");
}

TEST_F(WorkflowTest, CommandsWhileDisconnectedAreFailuresNotSuccesses) {
    // SetUp does not connect, so this press finds no line. It must still end as a failure with a
    // status text, since sending nothing could otherwise pass for nothing having gone wrong.
    flow_->Close();
    EXPECT_EQ(view_.TakeBoxes(), Boxes{"Ошибка регистратора"});
    EXPECT_EQ(T(Text::CloseStatus), "Ошибка закрытия чека");
    EXPECT_TRUE(TakeSent().empty());
}

// The payment type is one of the list's items, typed or chosen, or nothing
// is paid: never cash for a text that names no item.
TEST_F(WorkflowTest, TypedPaymentTypePaysOnlyAsAnItem) {
    struct Case {
        const char *typed;
        const char *data;  // null: refused
    };
    // The text has to be a whole item, with case and outer spaces ignored. A shortened "карта" is
    // refused although an item contains something close to it, and so is an empty text.
    const Case cases[] = {
        {" наличные ", "\tP1.00"}, {"КРЕДИТ", "\tN1.00"}, {"платежная КАРТОЧКА", "\tD1.00"},
        {"карта", nullptr},       {"Карта", nullptr},     {"", nullptr},
        {"Чек1", nullptr},
    };
    Analysed(Receipt::Fiscal, 100000, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        view_.Pick(Page::Close);
        // No item selected, so the typed text is what decides.
        view_.selected[static_cast<int>(Choice::PaymentType)] = -1;
        view_.typed[Choice::PaymentType] = c.typed;
        view_.texts[Text::AmountToPay] = "1";
        view_.texts[Text::CloseStatus] = "kept";
        flow_->Pay();
        if (c.data == nullptr) {
            // Refused before the reference read: not even a status request goes out.
            EXPECT_TRUE(TakeSent().empty());
            EXPECT_EQ(view_.TakeBoxes(), Boxes{"error: " + texts::PaymentTypeRefused(c.typed)});
            EXPECT_EQ(T(Text::CloseStatus), "kept");
        } else {
            EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}, {link::CodeReceiptTotal, c.data}, {kStatus, "T"}}));
            view_.TakeBoxes();
        }
    }
    // The wording is checked once in full here, because the loop compares the box with the same
    // function that produces it.
    EXPECT_EQ(texts::PaymentTypeRefused("карта"), "Неверный тип оплаты «карта»: выберите из списка");
}

// What the totals read just before the payment show as owed is all that may
// be paid: a receipt paid in full, since the analysis too, takes nothing.
TEST_F(WorkflowTest, NothingOwedIsNeverPaid) {
    struct Case {
        const char *name;
        long paidAtAnalysis, paidBefore;  // kopecks of 10000
        // The two differ when somebody keyed in a payment on the registrar between the analysis
        // and the press; the later figure is the one that must decide.
        int item;
        bool thenClose;
    };
    const Case cases[] = {
        {"paid in full, cash", 10000, 10000, 0, false},
        {"paid above, card", 20000, 20000, 3, false},
        {"keyed in full since the analysis", 0, 10000, 0, false},
        {"keyed in full since the analysis, pay and close", 0, 10000, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 10000, c.paidAtAnalysis);
        // Replaces the state the analysis saw. The window does not know of it until the payment
        // reads its reference.
        sim_->setReceipt(Receipt::Fiscal, 10000, c.paidBefore);
        view_.Pick(Page::Close);
        view_.Select(Choice::PaymentType, c.item);
        view_.texts[Text::AmountToPay] = "100";
        c.thenClose ? flow_->PayAndClose() : flow_->Pay();
        EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}}));
        EXPECT_EQ(view_.TakeBoxes(), Boxes{texts::kPaymentNotSentNothingOwed});
        EXPECT_EQ(T(Text::CloseStatus), texts::kPaymentNotSentNothingOwed);
        EXPECT_EQ(T(Text::AmountToPay), "");
        // The figures of the reference are shown even though no payment went out. With 200.00 paid
        // on 100.00 this is 10000 - 20000, a negative amount.
        EXPECT_EQ(T(Text::Unpaid), core::KopecksText(10000 - c.paidBefore));
        EXPECT_EQ(sim_->paid(), c.paidBefore);
        flow_->ConnectOrDisconnect();
    }
}

// Cash above the unpaid amount is paid while something is owed, and the
// change is told: the registrar's when its answer names it, else the
// amounts'.
TEST_F(WorkflowTest, CashAboveTheUnpaidAmountTellsTheChange) {
    struct Case {
        const char *name;
        std::vector<sim::FaultRule> faults;
        Boxes boxes;
    };
    // Owed is 73.45, so 100.00 in cash leaves 26.55. An answer carrying "R300" wins over that
    // calculation and gives 3.00. With the answer lost, only the calculation is left.
    const Case cases[] = {
        {"answered", {}, {"Успешно. Сдача: 26.55"}},
        {"the registrar's own figure", {Rule(link::CodeReceiptTotal, FaultKind::AnswerData, 0, "R300")},
         {"Успешно. Сдача: 3.00"}},
        {"answer lost, confirmed by the amounts", {Rule(link::CodeReceiptTotal, FaultKind::Mute)},
         {"Успешно. Сдача: 26.55"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 12345, 5000);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = "100";
        for (const sim::FaultRule &rule : c.faults) sim_->addFault(rule);
        flow_->Pay();
        EXPECT_EQ(view_.TakeBoxes(), c.boxes);
        // The status line repeats the change from the box: the part after "Успешно. " is cut out
        // and put behind its own opening.
        EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена! " + c.boxes[0].substr(std::string("Успешно. ").size()));
        // 50.00 from before plus the whole 100.00 handed over; the simulator does not take the
        // change off.
        EXPECT_EQ(sim_->paid(), 15000);
        sim_->clearFaults();
        flow_->ConnectOrDisconnect();
    }
}

// A registrar that closes a receipt once it is paid in full: nothing more
// goes out, and the operator is told who closed it.
TEST_F(WorkflowTest, ReceiptTheRegistrarClosedIsNotClosedAgain) {
    sim::Options options;
    options.closeOnFullPayment = true;
    // Replaces the fixture's simulator before anything is connected. The new one has a pty of its
    // own, so COM1 has to be pointed at it as well; flow_ can stay, since it looks the device up
    // at the connect.
    sim_ = std::make_unique<sim::Simulator>(options);
    setenv("TALONAR_COM1", sim_->devicePath().c_str(), 1);
    struct Case {
        const char *name;
        bool thenClose;
        const char *amount;
        Boxes boxes;
        const char *status;
    };
    // Pay and close ends with a single box. Pay alone first tells of the payment and its change,
    // and then, after the refresh has found the receipt gone, that the registrar closed it.
    const Case cases[] = {
        {"pay and close", true, "100", {"Оплата проведена, чек закрыт регистратором"},
         "Оплата проведена, чек закрыт регистратором"},
        {"pay with change", false, "150",
         {"Успешно. Сдача: 50.00", "Оплата проведена, чек закрыт регистратором. Сдача: 50.00"},
         "Оплата проведена, чек закрыт регистратором. Сдача: 50.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 10000, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = c.amount;
        c.thenClose ? flow_->PayAndClose() : flow_->Pay();
        const std::string data = std::string("\tP") + c.amount + ".00";
        // No close request in either row: the refresh showed that there was nothing left to close.
        EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}, {link::CodeReceiptTotal, data}, {kStatus, "T"}}));
        EXPECT_EQ(view_.TakeBoxes(), c.boxes);
        EXPECT_EQ(T(Text::CloseStatus), c.status);
        EXPECT_EQ(T(Text::AmountToPay), "");
        EXPECT_FALSE(view_.paymentEnabled);
        EXPECT_EQ(sim_->receipt(), Receipt::None);
        flow_->ConnectOrDisconnect();
    }
}

// The window closing while the refresh after a payment waits: the payment
// stands, and no close goes out after it.
TEST_F(WorkflowTest, StopDuringTheRefreshSendsNoClose) {
    Analysed(Receipt::Fiscal, 10000, 0);
    view_.Pick(Page::Close);
    view_.texts[Text::AmountToPay] = "100";
    const int before = view_.commands;
    // Commands: the reference, the payment, the refresh.
    view_.onCommand = [&](int n) {
        if (n == before + 3) EXPECT_FALSE(flow_->Events().MayClose(core::Gate::Closer::Operator));
    };
    // Run as an event, so that the gate knows a press is in progress. The window closes only once
    // the press has ended, which view_.closed shows afterwards.
    flow_->Events().Event([&] { flow_->PayAndClose(); });
    view_.onCommand = nullptr;
    EXPECT_TRUE(view_.closed);
    EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}, {link::CodeReceiptTotal, "\tP100.00"}, {kStatus, "T"}}));
    EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена!");
    // Fully paid but still open: the wish to close the window stopped the press before its last
    // command.
    EXPECT_EQ(sim_->receipt(), Receipt::Fiscal);
    EXPECT_EQ(sim_->paid(), 10000);
}

// A failure of the program itself (a thread it cannot start, any exception)
// once the payment is on the line: never a technical box with the payment
// armed, and nothing more goes out.
TEST_F(WorkflowTest, ProgramFailureAfterThePaymentWentOutPaysNothingAgain) {
    struct Case {
        const char *name;
        int failing;  // the command whose wait fails: 2 the payment, 3 the refresh
        Sent sent;
        Boxes boxes;
        const char *status;
    };
    // The text of the error that the view is made to raise, built here in the same way because its
    // wording comes from the C++ library.
    const std::string fault = std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what();
    const std::pair<int, std::string> totals{kStatus, "T"}, pay{link::CodeReceiptTotal, "\tP100.00"};
    // What is told depends on how much was known when the program failed. During the payment's
    // wait the outcome is open, so it is a payment in doubt. During the refresh's wait the payment
    // was already confirmed, and the error is reported beside that.
    const Case cases[] = {
        {"the payment's wait", 2, {totals, pay}, {"warning: " + texts::PaymentInDoubt(10000, 0)},
         texts::kPaymentNotConfirmed},
        {"the refresh's wait", 3, {totals, pay, totals}, {"error: " + std::string(texts::kProgramFault) + fault},
         "Оплата проведена!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 10000, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = "100";
        // The view counts commands over its whole life, so the failing one is given as the present
        // count plus its place in this press. It is set back to 0 straight after, so that the next
        // row's analysis runs undisturbed.
        view_.failAfterCommand = view_.commands + c.failing;
        flow_->PayAndClose();
        view_.failAfterCommand = 0;
        EXPECT_EQ(TakeSent(), c.sent);
        EXPECT_EQ(view_.TakeBoxes(), c.boxes);
        EXPECT_EQ(T(Text::CloseStatus), c.status);
        EXPECT_EQ(T(Text::AmountToPay), "");
        EXPECT_FALSE(view_.paymentEnabled);
        EXPECT_EQ(view_.focus, Text::AmountToPay);
        EXPECT_FALSE(view_.busy);
        // In both rows the registrar did take the money, which is why the payment may not stay
        // armed.
        EXPECT_EQ(sim_->paid(), 10000);
        flow_->ConnectOrDisconnect();
    }
}

// What an earlier run left unsettled on this device is told in a box of its
// own before the analysis result, once when settled, again while unknown.
TEST_F(WorkflowTest, AnalysisTellsWhatAnEarlierRunLeftUnsettled) {
    struct Case {
        const char *name;
        long paidNow;
        bool known;
    };
    // The journal entry below says 50.00 was paid before a payment of 10.00. Now 60.00 means it
    // went through and 50.00 means it did not. 55.00 fits neither, so it stays unknown and is told
    // again at the next analysis.
    const Case cases[] = {
        {"paid grew by the amount", 6000, true},
        {"paid as before", 5000, true},
        {"paid grew by another amount", 5500, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for the earlier run: a second journal on the folder the workflow uses, the
        // talonar folder below XDG_STATE_HOME. It records a payment as sent and no outcome.
        core::Journal earlier;
        std::string problem;
        ASSERT_TRUE(earlier.OpenIn(journalDir_ + "/talonar", &problem)) << problem;
        ASSERT_TRUE(earlier.Sent({link::CodeReceiptTotal, sim_->devicePath(), 19200, core::Totals{10000, 5000}, 1000, 'P'},
                                 &problem));
        Receipt(Receipt::Fiscal, 10000, c.paidNow);
        Connect();
        // Entries are looked up by device, so the record above had to carry the simulator's own
        // path. Its id is needed at the end of the round.
        const auto pending = earlier.PendingOn(sim_->devicePath());
        ASSERT_EQ(pending.size(), 1u);
        flow_->Analyse();
        const Boxes boxes = view_.TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        // rfind with position 0 finds the text only at the very start, so this checks how the box
        // begins and leaves the rest of the wording open.
        EXPECT_EQ(boxes[0].rfind(c.known ? "Незавершённая операция из журнала: оплата 10.00 (Наличные), оплачено до неё 50.00, отправлена "
                                         : "warning: Незавершённая операция из журнала: оплата 10.00",
                                 0),
                  0u)
            << boxes[0];
        EXPECT_TRUE(Ticked(Indicator::Fiscal));  // the result follows
        flow_->Analyse();
        EXPECT_EQ(view_.TakeBoxes().size(), c.known ? 0u : 1u);
        // Settles the entry, so that the next row starts with exactly one pending operation; the
        // unknown case would otherwise still be there.
        earlier.Outcome(pending[0].id, core::journal_outcome::kNotPaid, core::journal_by::kAnswer);
        flow_->ConnectOrDisconnect();
    }
}

// A line that takes no byte of the payment's frame (output stopped): the
// registrar cannot have seen it, so it is not sent; nothing waits for ever.
TEST_F(WorkflowTest, PaymentTheLineTookNoneOfIsNotSent) {
    Analysed(Receipt::Fiscal, 10000, 0);
    view_.Pick(Page::Close);
    view_.texts[Text::AmountToPay] = "100";
    // A second descriptor on the terminal the workflow uses. Stopping output acts on the terminal
    // itself and so reaches the workflow's descriptor too. O_NOCTTY keeps the pty from becoming
    // the test's controlling terminal.
    const int fd = ::open(sim_->devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // The second command of the press. The reference has to get through first, so output is
    // stopped just as the payment is about to be written.
    const int payment = view_.commands + 2;
    view_.onCommand = [&](int n) {
        if (n == payment) ::tcflow(fd, TCOOFF);
    };
    flow_->Pay();
    view_.onCommand = nullptr;
    ::tcflow(fd, TCOON);
    ::close(fd);
    // Just the reference: the payment did not reach the registrar, and no read-back was needed to
    // know that. It is therefore a plain failure that may be tried again, and the buttons stay on.
    EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}}));
    EXPECT_EQ(view_.TakeBoxes(), (Boxes{"Таймаут", "Ошибка регистратора"}));
    EXPECT_EQ(T(Text::CloseStatus), "Ошибка оплаты. Можете попробовать ещё раз.");
    EXPECT_TRUE(view_.paymentEnabled);
    EXPECT_EQ(sim_->paid(), 0);
    // The line moves again: the same payment goes out, once.
    flow_->Pay();
    EXPECT_EQ(TakeSent(), (Sent{{kStatus, "T"}, {link::CodeReceiptTotal, "\tP100.00"}, {kStatus, "T"}}));
    EXPECT_EQ(sim_->paid(), 10000);
}

// A journal that cannot be written: told at the start, and nothing that
// changes a receipt goes out; the analysis still works.
TEST_F(WorkflowTest, NothingThatChangesAReceiptGoesOutUnjournaled) {
    // An ordinary file where the journal expects a folder, so nothing can be created below it.
    const std::string blocked = journalDir_ + "/not-a-folder";
    std::ofstream(blocked).flush();
    setenv("XDG_STATE_HOME", blocked.c_str(), 1);
    // The journal belongs to the workflow, so the changed folder needs a new one. Its first box
    // already says that the journal is missing.
    flow_ = std::make_unique<core::Workflow>(view_, view_);
    flow_->Start();
    const Boxes started = view_.TakeBoxes();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].rfind(texts::kJournalUnavailable, 0), 0u) << started[0];
    Analysed(Receipt::Fiscal, 10000, 0);
    const std::string refused = std::string(texts::kJournalFailed) + ": ";
    // The three buttons that change a receipt. Each has to stop at the journal, with one box that
    // begins with the same text and goes on with the reason.
    for (void (core::Workflow::*press)() : {&core::Workflow::Pay, &core::Workflow::Cancel, &core::Workflow::Close}) {
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = "10";
        (flow_.get()->*press)();
        const Sent sent = TakeSent();
        // A status read changes nothing, so the payment's reference may go out before the refusal.
        // Anything beyond it would be a change without a record.
        EXPECT_TRUE(sent.empty() || sent == (Sent{{kStatus, "T"}})) << sent.size();
        const Boxes boxes = view_.TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(refused, 0), 0u) << boxes[0];
    }
    EXPECT_EQ(sim_->paid(), 0);
    EXPECT_EQ(sim_->receipt(), Receipt::Fiscal);
}

}  // namespace
}  // namespace talonar::test

namespace talonar::test {
namespace {

// While a command waits, the status line of the page on show says what for;
// once it has ended, the outcome stands there as before.
TEST_F(WorkflowTest, TheStatusLineSaysWhatTheLineWaitsFor) {
    const int k53 = link::CodeReceiptTotal;
    struct Case {
        const char *name;
        std::vector<sim::FaultRule> faults;
        std::vector<std::string> waiting;  // the closing page's status line as each command starts
        std::string after;
    };
    // One text for each command, in the order sent. A lost answer adds a fourth command, the
    // read-back, and its text says that the payment is being checked and not just that amounts are
    // being read.
    const Case cases[] = {
        {"paid",
         {},
         {"Ждём ответа регистратора: суммы чека…", "Ждём ответа регистратора: оплата 50.00 наличными…",
          "Ждём ответа регистратора: суммы чека…"},
         "Оплата проведена!"},
        {"answer lost, read back",
         {Rule(k53, FaultKind::Mute)},
         {"Ждём ответа регистратора: суммы чека…", "Ждём ответа регистратора: оплата 50.00 наличными…",
          "Проверяем, прошла ли оплата…", "Ждём ответа регистратора: суммы чека…"},
         "Оплата проведена!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 10000, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = "50";
        for (const sim::FaultRule &rule : c.faults) sim_->addFault(rule);
        std::vector<std::string> waiting;
        // Notes the status line as each command starts, because the final outcome replaces these
        // texts.
        view_.onCommand = [&](int) { waiting.push_back(T(Text::CloseStatus)); };
        flow_->Pay();
        view_.onCommand = nullptr;
        EXPECT_EQ(waiting, c.waiting);
        EXPECT_EQ(T(Text::CloseStatus), c.after);
        flow_->ConnectOrDisconnect();
    }
}

// Nothing offered that can no longer be done, and the focus where the next
// step is.
TEST_F(WorkflowTest, WhatIsOfferedFollowsTheReceipt) {
    Receipt(Receipt::Fiscal, 10000, 0);
    Connect();
    // After a connect, Enter asks for the receipt's state.
    EXPECT_EQ(view_.focusButton, core::Button::Analyse);
    flow_->Analyse();
    ASSERT_TRUE(Tab(Page::Cancel));
    ASSERT_TRUE(Tab(Page::Close));
    // Annulled: nothing is left to close.
    view_.Pick(Page::Cancel);
    flow_->Cancel();
    EXPECT_EQ(T(Text::CancelStatus), "Успешно аннулирован!");
    EXPECT_FALSE(Tab(Page::Close));

    // A refresh that finds no receipt open offers nothing on the closing page
    // until a new analysis.
    Receipt(Receipt::Fiscal, 10000, 0);
    flow_->Analyse();
    EXPECT_TRUE(view_.paymentEnabled);
    EXPECT_TRUE(view_.closeEnabled);
    EXPECT_EQ(T(Text::CancelStatus), "");  // a whole read: the old outcome goes
    // The receipt disappears without the workflow having done anything, as if it had been closed
    // on the registrar itself. The refresh is the first to notice.
    Receipt(Receipt::None, 0, 0);
    view_.Pick(Page::Close);
    flow_->Refresh();
    EXPECT_EQ(T(Text::CloseStatus), "Нет открытых чеков");
    EXPECT_EQ(T(Text::Unpaid), "");
    EXPECT_EQ(T(Text::AmountToPay), "");
    EXPECT_FALSE(view_.paymentEnabled);
    EXPECT_FALSE(view_.closeEnabled);

    // Closed: the cancellation is not offered, nor anything to pay.
    Receipt(Receipt::Fiscal, 10000, 10000);
    flow_->Analyse();
    view_.Pick(Page::Close);
    flow_->Refresh();
    EXPECT_EQ(view_.focus, Text::AmountToPay);
    flow_->Close();
    EXPECT_EQ(T(Text::CloseStatus), "Оплата проведена, чек закрыт!");
    EXPECT_FALSE(Tab(Page::Cancel));
    EXPECT_FALSE(view_.paymentEnabled);
    EXPECT_FALSE(view_.closeEnabled);
}

}  // namespace
}  // namespace talonar::test

namespace talonar::test {
namespace {

// The next whole read settles a payment nobody could confirm: its warning
// goes; an outcome that is known stays on the page.
TEST_F(WorkflowTest, AWholeReadClearsOnlyTheWarningOfAnOutcomeInDoubt) {
    const int k53 = link::CodeReceiptTotal;
    struct Case {
        const char *name;
        std::vector<sim::FaultRule> faults;
        std::string told;  // the closing page's status after the payment
        std::string afterRefresh;
    };
    // Mute carries the payment out in the first row too, so both rows end with the same 90.00 to
    // pay. They differ only in what was known: the doubt is settled by reading the amounts and its
    // warning goes, while a confirmed payment stays on the page.
    const Case cases[] = {
        {"in doubt", {Rule(k53, FaultKind::Mute), Rule(kStatus, FaultKind::Silence, 1)}, texts::kPaymentNotConfirmed,
         ""},
        {"paid", {}, "Оплата проведена!", "Оплата проведена!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Analysed(Receipt::Fiscal, 10000, 0);
        view_.Pick(Page::Close);
        view_.texts[Text::AmountToPay] = "10";
        for (const sim::FaultRule &rule : c.faults) sim_->addFault(rule);
        flow_->Pay();
        view_.TakeBoxes();
        EXPECT_EQ(T(Text::CloseStatus), c.told);
        flow_->Refresh();
        EXPECT_EQ(T(Text::CloseStatus), c.afterRefresh);
        // Either way the refresh shows what is left to pay.
        EXPECT_EQ(T(Text::Unpaid), "90.00");
        flow_->ConnectOrDisconnect();
    }
}

}  // namespace
}  // namespace talonar::test
