// Port connection and the reporting of each command's result.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include <QMessageBox>
#include <QTimer>

#include "core/texts.h"
#include "form_fixture.h"

namespace talonar::test {
namespace {

using ConnectTest = FormTest;

// Asks for the role the label draws its text with, so a colour set on another role would not pass.
QColor DrawnColour(QLabel *label) { return label->palette().color(label->foregroundRole()); }

// Line speed the pty is set to right now.
speed_t LineSpeed(const std::string &device) {
    // Opened beside the link's own descriptor: O_NOCTTY keeps the pty from becoming the test's
    // controlling terminal, and O_NONBLOCK keeps the open from waiting for a carrier. The result 0
    // for a failed open matches none of the speeds expected here.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 0;
    termios t{};
    // The settings belong to the terminal and not to a descriptor, so this second one sees the
    // speed the link has set.
    tcgetattr(fd, &t);
    ::close(fd);
    return cfgetospeed(&t);
}

TEST_F(ConnectTest, ConnectsAtEachSpeed) {
    // The position in ComboBox1 and the line speed it must bring.
    const std::pair<int, speed_t> speeds[] = {{0, B9600}, {1, B19200}, {2, B57600}, {3, B115200}};
    for (auto [index, speed] : speeds) {
        SCOPED_TRACE(index);
        // Possible only because each round ends disconnected: the box is disabled while the port
        // is open.
        Combo("ComboBox1")->setCurrentIndex(index);
        Connect();
        EXPECT_EQ(LineSpeed(sim->devicePath()), speed);
        EXPECT_NE(form->PortHandle, -1);
        Click("Button2");  // disconnect
        EXPECT_EQ(PortClosed, 1);
    }
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(ConnectTest, ConnectedState) {
    Connect();
    EXPECT_TRUE(Pages()->isVisible());
    EXPECT_TRUE(TabShown(1));
    EXPECT_FALSE(TabShown(2));
    EXPECT_FALSE(TabShown(3));
    EXPECT_TRUE(OnShow(1));
    EXPECT_FALSE(Combo("ComboBox1")->isEnabled());
    EXPECT_FALSE(Combo("ComboBox2")->isEnabled());
    EXPECT_EQ(Button("Button2")->text(), U("Отключить"));
    EXPECT_EQ(Label("Label11")->text(), U("Порт подключен !"));
    EXPECT_EQ(DrawnColour(Label("Label11")), QColor(0, 128, 0));
    // The text must fit the label, or its end would be cut off.
    EXPECT_GE(Label("Label11")->width(), QFontMetrics(Label("Label11")->font()).boundingRect(Label("Label11")->text()).width());
    EXPECT_TRUE(TakeCommands().empty());  // connecting sends nothing
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(ConnectTest, ChosenPortAndSpeedReachTheLink) {
    // COM1 leads nowhere here, so a link that ignored the chosen port could not connect.
    setenv("TALONAR_COM1", "/nonexistent/port", 1);
    setenv("TALONAR_COM8", sim->devicePath().c_str(), 1);
    // Positions count from 0, so 7 is COM8; 3 below is the speed 115200.
    Combo("ComboBox2")->setCurrentIndex(7);
    Combo("ComboBox1")->setCurrentIndex(3);
    Connect();
    EXPECT_EQ(LineSpeed(sim->devicePath()), B115200);
    // The commands arriving at the simulator show that the port opened is really its device.
    Analyse();
    EXPECT_EQ(TakeCommands(), (std::vector<int>{76, 107, 74}));
    // The environment belongs to the whole process and would reach the tests that follow.
    unsetenv("TALONAR_COM8");
}

TEST_F(ConnectTest, FailedConnectChangesNothingAndASecondTryWorks) {
    setenv("TALONAR_COM1", "/nonexistent/port", 1);
    setenv("TALONAR_COM2", sim->devicePath().c_str(), 1);
    Click("Button2");
    // The port, its device, why and what to do, in the same box.
    EXPECT_EQ(TakeBoxes(), QStringList{U("Невозможно подключить порт\n\nCOM1 (/nonexistent/port): устройство не найдено (No such file or directory)")});
    ExpectStillDisconnected();
    // The form's ordinary text colour: neither the green of a connected port nor the red of a
    // disconnected one.
    EXPECT_EQ(DrawnColour(Label("Label11")), form->palette().color(QPalette::WindowText));

    Combo("ComboBox2")->setCurrentIndex(1);
    Connect();
    EXPECT_TRUE(TakeBoxes().isEmpty());
    unsetenv("TALONAR_COM2");
}

// Enter and Space both press the focused button, as on Windows.
TEST_F(ConnectTest, EnterAndSpacePressTheFocusedButton) {
    // Return is the key of the main block and Enter that of the number pad; Qt tells them apart.
    // Each key connects and then disconnects, so the next one starts from the same state.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        QPushButton *button = Button("Button2");
        button->setFocus();
        QTest::keyClick(button, key);
        EXPECT_EQ(PortClosed, 0);
        // Focused anew, so that the second press reaches the button wherever connecting has left
        // the focus.
        button->setFocus();
        QTest::keyClick(button, key);
        EXPECT_EQ(PortClosed, 1);
    }
}

TEST_F(ConnectTest, ARealBoxClosingDoesNotRepeatTheStartUpStep) {
    // An empty hook lets the real message box come up, which takes the activation from the form
    // and gives it back on closing.
    talonar::ui::SetMessageBoxHook({});
    setenv("TALONAR_COM1", "/nonexistent/port", 1);
    Combo("ComboBox2")->setCurrentIndex(0);
    Combo("ComboBox1")->setCurrentIndex(2);
    QString seen;
    // Set before the click, because the modal box runs its own event loop and the click returns
    // only once the box is closed. The timer fires inside that loop and closes it.
    QTimer::singleShot(100, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Leaves only the lambda when it fails; the test itself goes on.
        ASSERT_NE(box, nullptr);
        seen = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    Click("Button2");
    EXPECT_EQ(seen, U("Невозможно подключить порт\n\nCOM1 (/nonexistent/port): устройство не найдено (No such file or directory)"));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // The speed chosen above must still stand after the window has become active again.
    EXPECT_EQ(Combo("ComboBox1")->currentIndex(), 2);
    EXPECT_FALSE(Pages()->isVisible());
}

TEST_F(ConnectTest, ATypedSpeedConnectsNothing) {
    QComboBox *speed = Combo("ComboBox1");
    // Selects the old text so that typing replaces it instead of adding to it.
    speed->lineEdit()->selectAll();
    QTest::keyClicks(speed->lineEdit(), "4800");
    Click("Button2");
    EXPECT_EQ(PortClosed, 1);
    // Only blanks: neither the connected nor the disconnected message is shown.
    EXPECT_EQ(Label("Label11")->text(), QString(24, ' '));
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(ConnectTest, DisconnectAndReconnect) {
    sim->setReceipt(Receipt::Fiscal, 12345, 5000);
    Combo("ComboBox2")->setCurrentIndex(0);
    Combo("ComboBox1")->setCurrentIndex(2);
    Connect();
    Analyse();
    // Opening the closing page as the operator does fills Edit6 with what is left to pay: 12345 -
    // 5000 = 7345 kopecks, the 73.45 looked for at the end.
    PickTab(3);
    Edit("Edit7")->setText("1.00");
    Edit("Edit8")->setText("999");
    Click("Button2");
    EXPECT_EQ(PortClosed, 1);
    EXPECT_FALSE(Pages()->isVisible());
    EXPECT_EQ(Button("Button2")->text(), U("Подключить"));
    EXPECT_EQ(Label("Label11")->text(), U("Порт отключен !"));
    EXPECT_EQ(DrawnColour(Label("Label11")), QColor(255, 0, 0));
    EXPECT_TRUE(Combo("ComboBox1")->isEnabled());
    EXPECT_TRUE(Combo("ComboBox2")->isEnabled());
    EXPECT_EQ(Combo("ComboBox1")->currentIndex(), 2);  // keeps the last choice
    EXPECT_EQ(Combo("ComboBox2")->currentIndex(), 0);

    // Analysis results of the earlier connection are cleared on connect;
    // the other pages keep theirs.
    sim->setReceipt(Receipt::Fiscal, 12345, 5000);
    Connect();
    sim->clearRequests();
    // Gives the next connect something to clear; without these results the checks for empty fields
    // would prove nothing.
    Analyse();
    ASSERT_TRUE(Check("CheckBox3")->isChecked());
    Click("Button2");
    Connect();
    EXPECT_TRUE(OnShow(1));
    EXPECT_TRUE(TabShown(1));
    EXPECT_FALSE(TabShown(2));
    EXPECT_FALSE(TabShown(3));
    for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
        EXPECT_FALSE(Check(box)->isChecked()) << box;
    }
    EXPECT_TRUE(Edit("Edit1")->text().isEmpty());
    EXPECT_TRUE(Edit("Edit2")->text().isEmpty());
    EXPECT_TRUE(Edit("Edit3")->text().isEmpty());
    // Written before two reconnects, and still there with the two values typed by hand.
    EXPECT_EQ(Edit("Edit6")->text(), "73.45");
    EXPECT_EQ(Edit("Edit7")->text(), "1.00");
    EXPECT_EQ(Edit("Edit8")->text(), "999");
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(ConnectTest, ClosingTheWindowWhileConnectedEndsQuietly) {
    Connect();
    Click("Button1");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

// One result at a time, straight into the callback.
struct FlagCase {
    std::uint32_t flags;
    const char *message;  // nullptr: none
};

// Single bits give each message, and combinations fix the order of precedence. 0x00012000 holds
// 0x00002000 and 0x00010000 and must give the message of the first; 0x18000000 holds 0x08000000
// and 0x10000000 and does the same. 0x000E0000 has a message of its own, although 0x00040000 and
// 0x00080000 alone have others.
const FlagCase kFlagCases[] = {
    {0x00000000, nullptr},
    {0x00000880, nullptr},  // receipt-state bits carry no message
    {0x00E05480, nullptr},
    {0x00000001, "Синтаксическая ошибка"},
    {0x00000201, "Синтаксическая ошибка"},  // first match only
    {0x00000002, "Неверная команда"},
    {0x00000004, "Дата и время неверны"},
    {0x00000008, "Ошибка печати"},
    {0x00000010, "Арифметическое переполнение"},
    {0x00000020, "Команда не разрешена"},
    {0x00000040, "Обнуление ОЗУ"},
    {0x00000100, "Обнуление ОЗУ"},
    {0x00000200, "Нет бумаги"},
    {0x00002000, "Не модуля фиск. памяти"},
    {0x00012000, "Не модуля фиск. памяти"},
    {0x00100000, "В фиск. памяти мало места"},
    {0x00110000, "В фиск. памяти мало места"},  // ahead of the write error
    {0x001F0000, "В фиск. памяти мало места"},
    {0x00010000, "Ошибка записи в фиск. память"},
    {0x000E0000, "Фиск. память переполнена"},
    {0x00040000, "Запись в фиск. память запрещена"},
    {0x00080000, "Ошибка последнего Z-отчета"},
    {0x01000000, "Ошибка протокола"},
    {0x02000000, "Ошибка приема команды"},
    {0x04000000, "Таймаут"},
    {0x08000000, "Общая ошибка"},
    {0x10000000, "Общая ошибка фиск. памяти"},
    {0x18000000, "Общая ошибка"},
    {0xE0000000, nullptr},
};

TEST_F(ConnectTest, CallbackShowsTheFirstMatchingMessageAndCountsIt) {
    for (const auto &c : kFlagCases) {
        SCOPED_TRACE(c.flags);
        // Reset for each row, so the count below is that of one result.
        form->ErrorCount = 0;
        RetData result{};
        result.ErrorFlags = c.flags;
        // Has no part in choosing the message; it shows that the whole record is stored and not
        // just its flags.
        result.FieldCount = 2;
        result.Command = 74;
        PrinterResultsx(&result);
        EXPECT_EQ(form->LastResult.ErrorFlags, c.flags);
        EXPECT_EQ(form->LastResult.FieldCount, 2);
        if (c.message != nullptr) {
            // Exactly one box, however many bits are set.
            EXPECT_EQ(TakeBoxes(), QStringList{U(c.message)});
            EXPECT_EQ(form->ErrorCount, 1);
        } else {
            EXPECT_TRUE(TakeBoxes().isEmpty());
            EXPECT_EQ(form->ErrorCount, 0);
        }
    }
    // Two errors without a reset in between.
    form->ErrorCount = 0;
    RetData error{};
    error.ErrorFlags = FlagNak;
    PrinterResultsx(&error);
    // The same record again: each call counts, even when nothing in the record has changed.
    PrinterResultsx(&error);
    EXPECT_EQ(form->ErrorCount, 2);
}

TEST_F(ConnectTest, RecordIsStoredBeforeTheBoxIsShown) {
    std::uint32_t seenFlags = 0;
    // Runs at the moment the box would open, so it sees what the form holds then. If the record
    // were stored later, or no box came, seenFlags would not be the flag expected.
    talonar::ui::SetMessageBoxHook([&](const BoxRequest &) { seenFlags = form->LastResult.ErrorFlags; });
    RetData result{};
    result.ErrorFlags = FlagNoPaper;
    PrinterResultsx(&result);
    EXPECT_EQ(seenFlags, static_cast<std::uint32_t>(FlagNoPaper));
}

// Through the line: the registrar's status bits and the line's failures.
TEST_F(ConnectTest, LineAndRegistrarFailuresAreAnnounced) {
    Connect();
    // The first three rows fail through status bits in the answer, the last two through faults on
    // the line. The second sets two bits and still gets one message.
    struct {
        std::function<void()> arrange;
        const char *message;
    } cases[] = {
        {[&] { StatusNext(76, StatusFor({{1, 1}})); }, "Команда не разрешена"},
        {[&] { StatusNext(76, StatusFor({{4, 0}, {4, 3}})); }, "В фиск. памяти мало места"},
        {[&] { StatusNext(76, StatusFor({{1, 4}})); }, "Обнуление ОЗУ"},
        {[&] { FailNext(76, FaultKind::Nak); }, "Ошибка приема команды"},
        {[&] { FailNext(76, FaultKind::BadChecksum); }, "Ошибка протокола"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        c.arrange();
        Analyse();
        EXPECT_EQ(TakeBoxes(), (QStringList{U(c.message), U("Ошибка регистратора")}));
        EXPECT_EQ(form->ErrorCount, 1);
        // 107 and 74 must not follow a failed 76.
        EXPECT_EQ(TakeCommands(), std::vector<int>{76});
    }
}

TEST_F(ConnectTest, WaitCursorWhileACommandRuns) {
    Connect();
    std::vector<bool> waiting;
    // Notes for each box whether the wait cursor is up at that moment.
    talonar::ui::SetMessageBoxHook([&](const BoxRequest &) {
        const QCursor *cursor = QApplication::overrideCursor();
        waiting.push_back(cursor != nullptr && cursor->shape() == Qt::WaitCursor);
    });
    StatusNext(76, NotAllowed());
    Analyse();
    // The callback's box comes inside the command, the handler's after it.
    EXPECT_EQ(waiting, (std::vector<bool>{true, false}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ConnectTest, NoAnswerShowsTimeout) {
    Connect();
    FailNext(76, FaultKind::Silence);
    QElapsedTimer clock;
    clock.start();
    Analyse();
    // The wait is not shortened here, so the full one has to pass. Only a lower bound is checked,
    // since a busy machine may take longer.
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Таймаут"), U("Ошибка регистратора")}));
    EXPECT_EQ(form->LastResult.ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
    // The cursor is given back after a failed command too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A failure the workflow does not know (here the box itself fails, once)
// is caught where the click enters the workflow: the error box tells it,
// with the exception's text or, having none, a fixed one, and the window
// works on.
TEST_F(ConnectTest, UnexpectedFailureOfAClickEndsInTheErrorBoxAndTheWindowWorksOn) {
    struct Case {
        const char *name;
        // Called from inside the box hook, so the exception passes through the code that asked for
        // the box.
        std::function<void()> fail;
        QString shown;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("окно не смогло"); }, U("окно не смогло")},
        {"anything else", [] { throw 42; }, U(talonar::core::texts::kUnknownError)},
    };
    // No such device, so pressing Button2 asks for the plain box in which the failure is planted.
    setenv("TALONAR_COM2", "/nonexistent/port", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        talonar::ui::SetMessageBoxHook([&](const BoxRequest &box) {
            // Only the first plain box fails. The error box that reports it, and the boxes of
            // later presses, have to get through to be recorded.
            if (!failed && box.kind == BoxKind::Plain) {
                // Set before the call, which throws and does not come back here.
                failed = true;
                c.fail();
            }
            boxes.push_back(box);
        });
        Combo("ComboBox2")->setCurrentIndex(1);
        Click("Button2");
        EXPECT_TRUE(failed);
        // The box that failed was never recorded, so the error box stands alone.
        EXPECT_EQ(TakeBoxes(), QStringList{"error: " + c.shown});
        EXPECT_EQ(PortClosed, 1);
        EXPECT_EQ(Button("Button2")->text(), U(talonar::core::texts::kConnect));
        EXPECT_TRUE(Combo("ComboBox2")->isEnabled());
        EXPECT_FALSE(Pages()->isVisible());
        ASSERT_TRUE(form->isVisible());
        // The same press again, and another port: the window works on.
        Click("Button2");
        EXPECT_EQ(TakeBoxes(), QStringList{U("Невозможно подключить порт\n\nCOM2 (/nonexistent/port): устройство не "
                                             "найдено (No such file or directory)")});
        // Back to COM1, where the simulator answers; the next round chooses COM2 again.
        Combo("ComboBox2")->setCurrentIndex(0);
        Connect();
        // Disconnects, so that the next case starts with the port closed.
        Click("Button2");
        EXPECT_EQ(PortClosed, 1);
        EXPECT_TRUE(TakeBoxes().isEmpty());
    }
    unsetenv("TALONAR_COM2");
}

}  // namespace
}  // namespace talonar::test
