// Writes the window as the README shows it: connected to the simulator,
// an open fiscal receipt analysed (left) and its closing page (right).
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QtTest/QTest>

#include "sim/simulator.h"
#include "ui/Unit1.h"
#include "ui/message_box.h"
#include "ui/page_control.h"

// Produces one image of two window states by driving the real form against a simulated device. The
// simulator comes first, so its path is in the environment before the form exists and it outlives
// the form. Each grab freezes the window as the preceding clicks left it.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("talonar"));
    talonar::sim::Simulator sim({talonar::sim::Receipt::Fiscal, 12345, 5000});
    setenv("TALONAR_COM1", sim.devicePath().c_str(), 1);
    int boxes = 0;
    // Any box reported here makes the run exit with 1 before an image is written.
    talonar::ui::SetMessageBoxHook([&](const talonar::ui::BoxRequest &) { ++boxes; });

    TForm1 form;
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) return 1;
    auto *pages = form.findChild<talonar::ui::PageControl *>("PageControl1");
    QTest::mouseClick(form.findChild<QPushButton *>("Button2"), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QPushButton *>("Button3"), Qt::LeftButton);
    const QPixmap analysis = form.grab();
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    const QPixmap closing = form.grab();
    if (boxes != 0) return 1;

    const int gap = 12;
    // Three gaps: left, between and right. A 400 by 300 window gives 836 by 324, with the second
    // picture at x = 424.
    QPixmap out(analysis.width() * 2 + gap * 3, analysis.height() + gap * 2);
    out.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&out);
    painter.drawPixmap(gap, gap, analysis);
    painter.drawPixmap(analysis.width() + gap * 2, gap, closing);
    painter.end();
    return out.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
