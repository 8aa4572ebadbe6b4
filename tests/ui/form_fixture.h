// Drives the real window against the simulated registrar on a pty, COM1
// pointed at it. Message boxes are recorded in order and answered at once.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "sim/simulator.h"
#include "tests/support/workflow_probe.h"
#include "ui/Unit1.h"
#include "ui/message_box.h"
#include "ui/page_control.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace talonar::test {

using talonar::sim::FaultKind;
using talonar::sim::FaultRule;
using talonar::sim::Receipt;
using talonar::ui::BoxKind;
using talonar::ui::BoxRequest;

inline QString U(const char *utf8) { return QString::fromUtf8(utf8); }

// Status byte and bit behind a flag of the answer, as the registrar sends it.
inline std::array<std::uint8_t, 6> StatusFor(std::initializer_list<std::pair<int, int>> bits) {
    std::array<std::uint8_t, 6> status{};
    for (auto [byte, bit] : bits) status[byte] |= static_cast<std::uint8_t>(1u << bit);
    return status;
}

// The common status refusal of the registrar: command not allowed.
inline std::array<std::uint8_t, 6> NotAllowed() { return StatusFor({{1, 1}}); }

// What happens to the command a case sends.
enum class Line {
    Answers,   // the registrar's own answer
    Refuses,   // status "not allowed"
    BitsOnly,  // status bits that carry no message
    Naks,
    Silent,
    Mute,      // carried out, its answer lost on the line
    Garbled,   // amounts that are no numbers in the answer
    Closed,    // the link's port closed under the window: the link refuses
};

class FormTest : public ::testing::Test {
protected:
    virtual talonar::sim::Options Start() const { return {}; }

    void SetUp() override {
        // A journal of this test's own: nothing an earlier one left is told.
        journalDir = (std::filesystem::temp_directory_path() / "talonar-form-XXXXXX").string();
        ASSERT_NE(::mkdtemp(journalDir.data()), nullptr);
        setenv("XDG_STATE_HOME", journalDir.c_str(), 1);
        sim = std::make_unique<talonar::sim::Simulator>(Start());
        setenv("TALONAR_COM1", sim->devicePath().c_str(), 1);
        talonar::ui::SetMessageBoxHook([this](const BoxRequest &box) { boxes.push_back(box); });
        PortClosed = 1;
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    void TearDown() override {
        PortClosed = 1;
        form.reset();
        talonar::ui::SetMessageBoxHook({});
        unsetenv("TALONAR_COM1");
        std::filesystem::remove_all(journalDir);
    }

    template <typename T>
    T *W(const char *name) const {
        T *widget = form->findChild<T *>(QString::fromLatin1(name));
        if (widget == nullptr) ADD_FAILURE() << "no control " << name;
        return widget;
    }
    QPushButton *Button(const char *name) const { return W<QPushButton>(name); }
    QLineEdit *Edit(const char *name) const { return W<QLineEdit>(name); }
    QCheckBox *Check(const char *name) const { return W<QCheckBox>(name); }
    QComboBox *Combo(const char *name) const { return W<QComboBox>(name); }
    QLabel *Label(const char *name) const { return W<QLabel>(name); }
    talonar::ui::PageControl *Pages() const { return W<talonar::ui::PageControl>("PageControl1"); }
    QWidget *Page(int n) const { return W<QWidget>(("TabSheet" + std::to_string(n)).c_str()); }

    void Click(const char *name) { QTest::mouseClick(Button(name), Qt::LeftButton); }

    // The operator picks the tab of TabSheet<n> with the mouse (a refresh that
    // fails may bring up another page).
    void PickTab(int n) {
        const int index = Pages()->indexOf(Page(n));
        ASSERT_TRUE(Pages()->isTabVisible(index)) << "tab of TabSheet" << n << " is hidden";
        QTabBar *bar = Pages()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    void Connect() {
        Click("Button2");
        ASSERT_EQ(PortClosed, 0) << "connect failed";
    }

    void Analyse() { Click("Button3"); }

    // The next case of a table on the same window: the operator reconnects,
    // the registrar forgets its faults, special answers and requests.
    void Reconnect() {
        sim->clearFaults();
        sim->clearAnswerOverrides();
        if (Button("Button2")->text() != U("Подключить")) Click("Button2");
        Connect();
        TakeCommands();
        TakeBoxes();
    }

    // `skip`: the first answers to `command` that pass untouched.
    void Upset(Line line, int command, int skip = 0) {
        switch (line) {
        case Line::Answers: break;
        case Line::Refuses: StatusNext(command, NotAllowed(), 1, skip); break;
        case Line::BitsOnly: StatusNext(command, StatusFor({{5, 5}, {1, 5}}), 1, skip); break;
        case Line::Naks: FailNext(command, FaultKind::Nak, 1, skip); break;
        case Line::Silent: FailNext(command, FaultKind::Silence, 1, skip); break;
        case Line::Mute: FailNext(command, FaultKind::Mute, 1, skip); break;
        case Line::Garbled: AnswerNext(command, "1,1,12x45,0", skip); break;
        case Line::Closed: talonar::core::WorkflowProbe::ClosePort(form->Flow()); break;
        }
    }

    // The simulator answers at once: two seconds of silence are a lost
    // answer, instead of the ordinary five (for cases that lose several).
    void ShortWait() { talonar::core::WorkflowProbe::ShortenWait(form->Flow(), 20); }

    // After a connect that failed: the window is as it was before the press.
    void ExpectStillDisconnected() {
        EXPECT_EQ(form->PortHandle, -1);
        EXPECT_EQ(PortClosed, 1);
        EXPECT_EQ(Button("Button2")->text(), QString::fromUtf8("Подключить"));
        EXPECT_EQ(Label("Label11")->text(), QString(24, ' '));
        EXPECT_TRUE(Combo("ComboBox1")->isEnabled());
        EXPECT_TRUE(Combo("ComboBox2")->isEnabled());
        EXPECT_FALSE(Pages()->isVisible());
    }

    bool TabShown(int n) const { return Pages()->isTabVisible(Pages()->indexOf(Page(n))); }
    bool OnShow(int n) const { return Pages()->currentWidget() == Page(n); }

    // Texts of the boxes shown since the last call, in order; the error and
    // the warning box marked so.
    QStringList TakeBoxes() {
        QStringList texts;
        for (const auto &box : boxes) {
            const QString kind = box.kind == BoxKind::Error     ? QStringLiteral("error: ")
                                 : box.kind == BoxKind::Warning ? QStringLiteral("warning: ")
                                                                : QString();
            texts << kind + box.text;
        }
        boxes.clear();
        return texts;
    }

    // Codes of the commands the registrar got since the last call.
    std::vector<int> TakeCommands() {
        std::vector<int> codes;
        for (const auto &r : sim->requests()) codes.push_back(r.command);
        sim->clearRequests();
        return codes;
    }

    std::vector<std::string> TakeData() {
        std::vector<std::string> data;
        for (const auto &r : sim->requests()) data.push_back(r.data);
        sim->clearRequests();
        return data;
    }

    void FailNext(int command, FaultKind kind = FaultKind::Nak, int times = 1, int skip = 0) {
        FaultRule rule;
        rule.kind = kind;
        rule.command = command;
        rule.times = times;
        rule.skip = skip;
        sim->addFault(rule);
    }

    void StatusNext(int command, std::array<std::uint8_t, 6> status, int times = 1, int skip = 0) {
        FaultRule rule;
        rule.kind = FaultKind::StatusBits;
        rule.command = command;
        rule.times = times;
        rule.skip = skip;
        rule.status = status;
        sim->addFault(rule);
    }

    // One answer to `command` carries `data` (the command is carried out).
    void AnswerNext(int command, const std::string &data, int skip = 0) {
        FaultRule rule;
        rule.kind = FaultKind::AnswerData;
        rule.command = command;
        rule.times = 1;
        rule.skip = skip;
        rule.data = data;
        sim->addFault(rule);
    }

    std::unique_ptr<talonar::sim::Simulator> sim;
    std::unique_ptr<TForm1> form;
    std::string journalDir;
    std::vector<BoxRequest> boxes;
};

}  // namespace talonar::test
