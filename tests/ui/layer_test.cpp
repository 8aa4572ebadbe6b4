// The small Qt layer under the window: the tabbed area's change
// rule, first activation, message boxes and the handler guard.
#include <cmath>
#include <limits>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>
#include <clocale>

#include <gtest/gtest.h>

#include "ui/busy_cursor.h"
#include "ui/form_activation.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/page_control.h"
#include "core/event_guard.h"
#include "core/number_convert.h"

using namespace talonar::ui;
using talonar::core::EConvertError;
using talonar::core::StrToFloat;

namespace {

// Three pages; records every change signal.
class PageControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        pages.resize(300, 200);
        for (QWidget *&page : page_) {
            page = new QWidget;
            // Gives every page a child that can take the focus, from which the keyboard tests send
            // their keys.
            auto *edit = new QPushButton("x", page);
            edit->move(5, 5);
        }
        pages.addTab(page_[0], "One");
        pages.addTab(page_[1], "Two");
        pages.addTab(page_[2], "Three");
        // Connected only after the tabs are added, so that whatever page selection goes with
        // filling the control is not counted.
        QObject::connect(&pages, &PageControl::operatorChange, [this] { ++changes; });
        pages.show();
        pages.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pages));
    }
    void clickTab(int index) {
        // Clicks the middle of the tab as it is laid out now, so the index is the tab's position
        // in the bar and the tab must be visible.
        QTabBar *bar = pages.tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    PageControl pages;
    QWidget *page_[3] = {};
    int changes = 0;
};

TEST_F(PageControlTest, CodeChangesRaiseNothing) {
    pages.setActivePage(page_[2]);
    // Hides the very page on show, which forces a change of page. Even this one must not count,
    // since code caused it.
    pages.setPageTabVisible(page_[2], false);
    pages.setPageTabVisible(page_[1], false);
    pages.setPageTabVisible(page_[1], true);
    pages.setVisible(false);
    pages.setVisible(true);
    pages.setActivePage(page_[1]);
    // One counter checked at the end covers all the steps above: activating, hiding and showing
    // tabs, and hiding the whole control.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(pages.activePage(), page_[1]);
}

TEST_F(PageControlTest, OperatorPicksRaiseTheChange) {
    clickTab(1);
    EXPECT_EQ(pages.activePage(), page_[1]);
    EXPECT_EQ(changes, 1);
    clickTab(1);  // the tab already on show is no change
    EXPECT_EQ(changes, 1);

    // The key goes to a button inside the page, not to the tab bar: Ctrl+Tab has to work from
    // wherever the focus is within the control.
    page_[1]->findChild<QPushButton *>()->setFocus();
    QTest::keyClick(page_[1]->findChild<QPushButton *>(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages.activePage(), page_[2]);
    EXPECT_EQ(changes, 2);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so going back has to
    // be sent in this form.
    QTest::keyClick(page_[2]->findChild<QPushButton *>(), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages.activePage(), page_[1]);
    EXPECT_EQ(changes, 3);
}

TEST_F(PageControlTest, CtrlTabSkipsHiddenTabs) {
    pages.setPageTabVisible(page_[1], false);
    QWidget *button = page_[0]->findChild<QPushButton *>();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages.activePage(), page_[2]);
    // From the last page the step wraps round to the first.
    QTest::keyClick(page_[2]->findChild<QPushButton *>(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages.activePage(), page_[0]);
    // Two key presses, two changes: skipping the hidden tab must not raise a change of its own.
    EXPECT_EQ(changes, 2);
}

TEST_F(PageControlTest, HidingTheTabOnShowShowsTheNextOrTheLastRemaining) {
    pages.setActivePage(page_[1]);
    pages.setPageTabVisible(page_[1], false);
    EXPECT_EQ(pages.activePage(), page_[2]);  // took its place

    // Shown again first, so that hiding the last tab has a neighbour before it to fall back on.
    pages.setPageTabVisible(page_[1], true);
    pages.setActivePage(page_[2]);
    pages.setPageTabVisible(page_[2], false);
    EXPECT_EQ(pages.activePage(), page_[1]);  // no tab after it: the last remaining

    // This tab is hidden already; hiding it again must do nothing. The next line then leaves page
    // 0 as the only tab.
    pages.setPageTabVisible(page_[2], false);
    pages.setPageTabVisible(page_[1], false);
    EXPECT_EQ(pages.activePage(), page_[0]);
    EXPECT_FALSE(pages.isTabVisible(pages.indexOf(page_[1])));
    EXPECT_TRUE(pages.isTabVisible(pages.indexOf(page_[0])));
    EXPECT_EQ(changes, 0);
}

TEST(FirstActivation, RunsOnceOnly) {
    QWidget window;
    int calls = 0;
    new FirstActivation(&window, [&] { ++calls; });
    // Creating the object runs nothing; the callback waits for the window to become active.
    EXPECT_EQ(calls, 0);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(calls, 1);

    // Another window takes the focus and gives it back.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The window has now been activated twice, but the callback has run only for the first time.
    EXPECT_EQ(calls, 1);
}

TEST(MainWindow, ClosingAToolWindowEndsTheLoop) {
    QWidget window;
    window.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    // By default Qt does not count a Qt::Tool window when it decides whether the last window was
    // closed, so closing this one would not end the loop without this call.
    MakeMainWindow(&window);
    window.show();
    QTimer::singleShot(50, &window, &QWidget::close);
    QTimer::singleShot(3000, [] { QCoreApplication::exit(7); });  // not ended: fail, not hang
    // 0 means the close ended the loop; 7 would come from the fallback timer.
    EXPECT_EQ(QApplication::exec(), 0);
}

// A box, or any other window, closing while the main window stays open
// leaves the program running, whatever kind of window the main one is.
TEST(MainWindow, ClosingAnotherWindowLeavesTheLoopRunning) {
    QWidget window;
    window.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    MakeMainWindow(&window);
    EXPECT_EQ(MainWindow(), &window);
    window.show();
    QWidget other;  // a parentless window that Qt would count as the last one
    other.show();
    QTimer::singleShot(50, &other, &QWidget::close);
    // Here 7 is the wanted result: the loop was still running 500 ms in, long after the other
    // window closed at 50 ms. Had that close ended it, exec would have returned 0.
    QTimer::singleShot(500, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_TRUE(window.isVisible());
}

// Closes the next modal box with its OK button, as an operator would, and
// notes what it showed.
struct BoxSeen {
    QString caption, text;
    // The defaults equal what a plain box is expected to show, so icon and waitCursor prove
    // something only together with a check of the text, which starts empty.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool waitCursor = false;
};

// Call it before opening the box, because the box blocks its caller until it is closed. The timer
// keeps a reference to seen, so seen must live until a box has been handled.
void CloseNextBox(BoxSeen &seen) {
    QTimer::singleShot(50, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // No box is up yet: try again in another 50 ms, for as long as it takes.
            CloseNextBox(seen);
            return;
        }
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        // Read while the box is still open; any override cursor counts, not just the waiting one.
        seen.waitCursor = QApplication::overrideCursor() != nullptr;
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}

TEST(MessageBox, RealPlainBoxIsClosedByItsOkButton) {
    SetMessageBoxHook({});
    BoxSeen seen;
    CloseNextBox(seen);
    {
        BusyCursor busy;  // a box shown during a command still gets a pointer
        ShowBox(BoxKind::Plain, QStringLiteral("Невозможно подключить порт"));
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(seen.text, QStringLiteral("Невозможно подключить порт"));
    EXPECT_EQ(seen.caption, QStringLiteral("talonar"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_FALSE(seen.waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MessageBox, RealWarningBoxCarriesTheWarningIcon) {
    SetMessageBoxHook({});
    BoxSeen seen;
    CloseNextBox(seen);
    ShowBox(BoxKind::Warning, QStringLiteral("Оплата не подтверждена!\n\nОплачено до этой оплаты: 50.00."));
    EXPECT_EQ(seen.text, QStringLiteral("Оплата не подтверждена!\n\nОплачено до этой оплаты: 50.00."));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.caption, QStringLiteral("talonar"));
    EXPECT_EQ(seen.buttons, 1);
}

TEST(MessageBox, ExceptionInAHandlerEndsInTheErrorBoxAndTheLoopGoesOn) {
    SetMessageBoxHook({});
    BoxSeen seen;
    CloseNextBox(seen);
    QPushButton button("go");
    bool after = false;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // As the window's gate guards every event.
        talonar::core::GuardEvent(
            [&] {
                StrToFloat(std::string_view("12,50"));
                after = true;
            },
            [](const char *text) { ShowBox(BoxKind::Error, QString::fromUtf8(text)); });
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(after);
    EXPECT_EQ(seen.text, QStringLiteral("'12,50' is not a valid floating point value"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.caption, QStringLiteral("talonar"));
    EXPECT_EQ(seen.buttons, 1);

    // The loop still serves events afterwards.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    QTest::qWait(20);
    EXPECT_TRUE(timerRan);
}

TEST(MessageBox, HookSeesKindCaptionAndText) {
    std::vector<BoxRequest> seen;
    SetMessageBoxHook([&](const BoxRequest &r) { seen.push_back(r); });
    ShowBox(BoxKind::Plain, QStringLiteral("Успешно"));
    ShowException(EConvertError("'x' is not a valid integer value"));
    ShowBox(BoxKind::Warning, QStringLiteral("Оплата не подтверждена!"));
    SetMessageBoxHook({});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, BoxKind::Plain);
    EXPECT_EQ(seen[0].text, QStringLiteral("Успешно"));
    EXPECT_EQ(seen[1].kind, BoxKind::Error);
    EXPECT_EQ(seen[1].caption, QStringLiteral("talonar"));
    EXPECT_EQ(seen[1].text, QStringLiteral("'x' is not a valid integer value"));
    EXPECT_EQ(seen[2].kind, BoxKind::Warning);
    EXPECT_EQ(seen[2].caption, QStringLiteral("talonar"));
}

}  // namespace
