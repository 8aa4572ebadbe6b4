// Line and port faults met through the window: the device vanishing, a line
// that never falls quiet, garbage, a NAK followed by an 0x03, an answer that
// trickles in, a port held by another program. In each case the operator is
// told, nothing counts as done that was not, and the window goes on working.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <QElapsedTimer>

#include "core/texts.h"
#include "link/link_internal.h"
#include "link/serial_port.h"
#include "tests/ui/form_fixture.h"

namespace talonar::test {
namespace {


constexpr long kAccumulated = 12345;
constexpr long kPaid = 5000;

class FaultTest : public FormTest {
protected:
    talonar::sim::Options Start() const override { return {Receipt::Fiscal, kAccumulated, kPaid}; }

    // The cap on one wait, however busy the line; the product's by default.
    void SetWaitCap(std::uint32_t ms) {
        talonar::core::WorkflowProbe::CapWait(form->Flow(), ms);
    }

    // The open fiscal receipt analysed and the closing page on show, with
    // the unpaid amount offered.
    void OpenClosingPage() {
        Analyse();
        ASSERT_TRUE(TabShown(3));
        PickTab(3);
        ASSERT_EQ(Edit("Edit7")->text(), "73.45");
        TakeCommands();
        ASSERT_TRUE(TakeBoxes().isEmpty());
    }

    // Runs `press` and returns how long the window was busy with it.
    template <typename F>
    qint64 Timed(F press) {
        QElapsedTimer clock;
        clock.start();
        press();
        return clock.elapsed();
    }

    void ExpectAnalysisShowsTheReceipt() {
        TakeCommands();
        Analyse();
        EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 107, 74}));
        // At most what the journal held unsettled from the fault, told first.
        for (const QString &box : TakeBoxes())
            EXPECT_TRUE(box.contains(U("Незавершённая операция из журнала: "))) << box.toStdString();
        EXPECT_TRUE(Check("CheckBox3")->isChecked());
        EXPECT_EQ(Edit("Edit1")->text(), "123.45");
        EXPECT_EQ(Edit("Edit2")->text(), "50.00");
        EXPECT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !"));
    }

    void ExpectAnalysisFailed(const char *lineMessage) {
        EXPECT_EQ(TakeBoxes(), (QStringList{U(lineMessage), U("Ошибка регистратора")}));
        EXPECT_EQ(Edit("Edit3")->text(), U("Ошибка регистратора - продолжение невозможно!"));
        EXPECT_FALSE(Check("CheckBox3")->isChecked());
        EXPECT_TRUE(Edit("Edit1")->text().isEmpty());
        EXPECT_TRUE(Edit("Edit2")->text().isEmpty());
    }

    void ExpectPaymentFailed(const char *lineMessage,
                             const char *status = "Ошибка оплаты. Можете попробовать ещё раз.") {
        EXPECT_EQ(TakeBoxes(), (QStringList{U(lineMessage), U("Ошибка регистратора")}));
        EXPECT_EQ(Edit("Edit5")->text(), U(status));
        EXPECT_EQ(Edit("Edit7")->text(), "73.45");  // still offered for another try
    }

    // The operator disconnects from the dead device and connects to a
    // registrar that now answers on a new device path.
    void SwitchToANewRegistrar() {
        Click("Button2");
        ASSERT_EQ(PortClosed, 1);
        EXPECT_EQ(Button("Button2")->text(), U("Подключить"));
        EXPECT_EQ(Label("Label11")->text(), U("Порт отключен !"));
        EXPECT_TRUE(Combo("ComboBox1")->isEnabled());
        EXPECT_TRUE(Combo("ComboBox2")->isEnabled());
        // The system may give the new line the old name; either way it is
        // found through TALONAR_COM1.
        sim = std::make_unique<talonar::sim::Simulator>(Start());
        setenv("TALONAR_COM1", sim->devicePath().c_str(), 1);
        Connect();
        EXPECT_EQ(Label("Label11")->text(), U("Порт подключен !"));
        EXPECT_TRUE(TakeBoxes().isEmpty());
    }
};

TEST_F(FaultTest, DeviceVanishesOnceThePaymentIsSent) {
    Connect();
    OpenClosingPage();
    // Gone with the payment, once the totals before it have been asked for.
    std::thread unplug([&] {
        if (sim->waitForRequests(1, 3000)) sim->vanish(true);
    });
    const qint64 took = Timed([&] { Click("Button5"); });
    unplug.join();
    EXPECT_LT(took, 2000);
    EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 53}));
    // The totals cannot be read back on a dead line: no advice to pay again,
    // and the same payment is not offered again.
    EXPECT_EQ(TakeBoxes(), QStringList{U(("warning: " + talonar::core::texts::PaymentInDoubt(7345, kPaid)).c_str())});
    EXPECT_EQ(Edit("Edit5")->text(), U(talonar::core::texts::kPaymentNotConfirmed));
    EXPECT_EQ(Edit("Edit7")->text(), "");
    EXPECT_FALSE(Button("Button5")->isEnabled());
    EXPECT_FALSE(Button("Button6")->isEnabled());
    EXPECT_EQ(sim->paid(), kPaid);

    // The next command on the dead line fails just as fast.
    PickTab(1);
    TakeBoxes();
    EXPECT_LT(Timed([&] { Analyse(); }), 2000);
    ExpectAnalysisFailed("Таймаут");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    SwitchToANewRegistrar();
    ExpectAnalysisShowsTheReceipt();
    PickTab(3);
    Click("Button5");
    EXPECT_EQ(TakeBoxes(), QStringList{U("Успешно")});
    EXPECT_EQ(Edit("Edit5")->text(), U("Оплата проведена!"));
    EXPECT_EQ(sim->paid(), kAccumulated);
}

// A line whose output is stopped (flow control, a stuck adapter) takes no
// request: the window answers "Таймаут" within the link's bound and goes on
// once the line moves again.
TEST_F(FaultTest, StoppedLineEndsAsATimeoutAndTheWindowGoesOn) {
    Connect();
    const int line = ::open(sim->devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(line, 0);
    ::tcflow(line, TCOOFF);
    const qint64 took = Timed([&] { Analyse(); });
    ::tcflow(line, TCOON);
    ::close(line);
    EXPECT_LT(took, 10000);
    EXPECT_TRUE(TakeCommands().empty());
    ExpectAnalysisFailed("Таймаут");
    ExpectAnalysisShowsTheReceipt();
}

TEST_F(FaultTest, DeviceVanishesWhileTheAnswerTricklesIn) {
    Connect();
    FaultRule split;
    split.kind = FaultKind::Split;
    split.command = 76;
    split.times = 1;
    split.pieceSize = 1;
    split.pauseMs = 90;
    sim->addFault(split);
    // Part of the answer is on the line when the device goes.
    std::thread unplug([&] {
        if (sim->waitForRequests(1, 3000)) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sim->vanish();
    });
    const qint64 took = Timed([&] { Analyse(); });
    unplug.join();
    EXPECT_LT(took, 2500);
    EXPECT_EQ(TakeCommands(), std::vector<int>{76});
    ExpectAnalysisFailed("Таймаут");
    EXPECT_FALSE(TabShown(2));
    EXPECT_FALSE(TabShown(3));

    SwitchToANewRegistrar();
    ExpectAnalysisShowsTheReceipt();
}

TEST_F(FaultTest, StreamingLineIsCutOffAtTheWaitCap) {
    Connect();
    OpenClosingPage();
    SetWaitCap(1500);
    FaultRule stream;
    stream.kind = FaultKind::Stream;
    stream.command = 56;
    stream.times = 1;
    stream.pauseMs = 3500;  // longer than the cap: only the cap can end the wait
    sim->addFault(stream);
    const qint64 took = Timed([&] { Click("Button7"); });
    // The close's answer is lost in the noise, and so is the status read
    // back after it: each wait cut off at the cap.
    EXPECT_GE(took, 2800);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(TakeCommands(), (std::vector<int>{56, 74}));
    EXPECT_EQ(TakeBoxes(), QStringList{U(talonar::core::texts::kChangeNotConfirmed)});
    EXPECT_EQ(Edit("Edit5")->text(), U(talonar::core::texts::kChangeNotConfirmed));
    EXPECT_EQ(sim->receipt(), Receipt::Fiscal);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // With the product's cap, the next command rides out the rest of the
    // noise and reads its answer behind it.
    SetWaitCap(talonar::link::OrdinaryWait.capMs);
    PickTab(1);
    TakeBoxes();
    ExpectAnalysisShowsTheReceipt();
}

// Bytes as a registrar set to another speed would deliver them: noise that
// contains the protocol's control values. The last of 0x03 and NAK decides
// how the failure reads.
struct WrongSpeedCase {
    std::vector<std::uint8_t> bytes;
    const char *message;
};

std::vector<WrongSpeedCase> WrongSpeedAnswers() {
    std::vector<WrongSpeedCase> cases = {
        {{0xF8, 0x01, 0xE6, 0x98, 0x03, 0x7F, 0x15, 0xFE, 0x00, 0x01, 0x80, 0x03, 0xE0}, "Ошибка протокола"},
        {{0x01, 0x2B, 0x21, 0x35, 0x04, 0x80, 0x80, 0x03}, "Ошибка протокола"},  // cut after the status
        {{0x15, 0x01, 0x2C, 0xA1, 0x35}, "Ошибка приема команды"},             // ends inside a frame
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0x16, 0xFF);  // no control value by chance
    for (bool nakLast : {false, true, false, true}) {
        std::vector<std::uint8_t> noise(40);
        for (auto &b : noise) b = static_cast<std::uint8_t>(byte(random));
        noise[5] = 0x01;
        noise[nakLast ? 11 : 29] = 0x03;
        noise[nakLast ? 29 : 11] = 0x15;
        cases.push_back({noise, nakLast ? "Ошибка приема команды" : "Ошибка протокола"});
    }
    return cases;
}

TEST_F(FaultTest, AnswersAtTheWrongSpeedAreNeverTakenForSuccess) {
    Connect();
    OpenClosingPage();
    for (const auto &c : WrongSpeedAnswers()) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        FaultRule garbage;
        garbage.kind = FaultKind::Garbage;
        garbage.command = 53;
        garbage.times = 1;
        garbage.bytes = c.bytes;
        sim->addFault(garbage);
        EXPECT_LT(Timed([&] { Click("Button5"); }), 2000);
        // A garbled answer or a NAK may hide a payment done: the totals are read back.
        EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 53, 76}));
        ExpectPaymentFailed(c.message);
        EXPECT_EQ(sim->paid(), kPaid);
    }
    // The next payment, answered properly, goes through.
    Click("Button5");
    EXPECT_EQ(TakeBoxes(), QStringList{U("Успешно")});
    EXPECT_EQ(sim->paid(), kAccumulated);
}

TEST_F(FaultTest, NakFollowedByEtxIsAProtocolError) {
    Connect();
    OpenClosingPage();
    FaultRule nakEtx;
    nakEtx.kind = FaultKind::Garbage;
    nakEtx.command = 53;
    nakEtx.times = 1;
    nakEtx.bytes = {0x15, 0x03};
    sim->addFault(nakEtx);
    EXPECT_LT(Timed([&] { Click("Button5"); }), 2000);
    ExpectPaymentFailed("Ошибка протокола");
    // Judged a garbled answer, so the totals were read back; not a refusal.
    EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 53, 76}));
    EXPECT_EQ(sim->paid(), kPaid);

    Click("Button5");
    EXPECT_EQ(TakeBoxes(), QStringList{U("Успешно")});
    EXPECT_EQ(Edit("Edit5")->text(), U("Оплата проведена!"));
    EXPECT_EQ(sim->paid(), kAccumulated);
}

TEST_F(FaultTest, AnswersArrivingByteByByteAreStillOneAnswer) {
    Connect();
    // 90 ms between bytes stays inside the 100 ms quiet time.
    for (int command : {76, 74}) {
        FaultRule split;
        split.kind = FaultKind::Split;
        split.command = command;
        split.times = 1;
        split.pieceSize = 1;
        split.pauseMs = 90;
        sim->addFault(split);
    }
    const qint64 took = Timed([&] { ExpectAnalysisShowsTheReceipt(); });
    EXPECT_GE(took, 2000);  // the answers did come slowly
}

// Another program that opens the port (as the link does) and keeps it
// until released. Released at the latest when the test ends, so a failed
// check cannot leave it waiting.
class OtherProgram {
public:
    explicit OtherProgram(const std::string &device) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold_[1]);
            const char opened = talonar::serial::Open(device.c_str(), 9600) >= 0 ? 'y' : 'n';
            [[maybe_unused]] auto w = ::write(ready[1], &opened, 1);
            char c;
            [[maybe_unused]] auto r = ::read(hold_[0], &c, 1);
            _exit(0);
        }
        ::close(ready[1]);
        ::close(hold_[0]);
        char opened = 0;
        holds_ = pid_ > 0 && ::read(ready[0], &opened, 1) == 1 && opened == 'y';
        ::close(ready[0]);
    }
    ~OtherProgram() { Exit(); }

    bool holdsThePort() const { return holds_; }

    // True when it ended normally.
    bool Exit() {
        if (pid_ <= 0) return false;
        ::close(hold_[1]);
        int status = 0;
        const bool ok = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        pid_ = -1;
        return ok;
    }

private:
    int hold_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holds_ = false;
};

TEST_F(FaultTest, PortHeldByAnotherProgram) {
    OtherProgram other(sim->devicePath());
    ASSERT_TRUE(other.holdsThePort());

    Click("Button2");
    EXPECT_EQ(TakeBoxes(), QStringList{QString::fromStdString(
                               "Невозможно подключить порт\n\nCOM1 (" + sim->devicePath() +
                               "): порт занят другой программой (Resource temporarily unavailable)")});
    ExpectStillDisconnected();
    EXPECT_TRUE(TakeCommands().empty());

    // The other program ends; the port is free again.
    ASSERT_TRUE(other.Exit());
    Connect();
    EXPECT_TRUE(Pages()->isVisible());
    ExpectAnalysisShowsTheReceipt();
}

}  // namespace
}  // namespace talonar::test
