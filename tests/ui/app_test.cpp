// The real talonar program against the simulator: it comes up, waits for
// the operator, and ends cleanly when asked to.
#include <csignal>

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "sim/simulator.h"
#include "talonar/version.h"

namespace {

TEST(Program, ComesUpAndEndsCleanly) {
    talonar::sim::Simulator sim({talonar::sim::Receipt::Fiscal, 12345, 5000});
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TALONAR_COM1", QString::fromStdString(sim.devicePath()));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TALONAR_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000));

    // Still up after a while: the window is waiting for the operator.
    EXPECT_FALSE(program.waitForFinished(1500));
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(sim.requests().empty());  // nothing is sent before the operator asks

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_FALSE(errors.contains("error", Qt::CaseInsensitive)) << errors.toStdString();
}

// --version and --help answer on a machine with no display at all.
TEST(Program, InformationOptionsNeedNoDisplay) {
    struct Case {
        QStringList args;
        QString wanted;
    };
    const Case cases[] = {
        {{"--version"}, QStringLiteral("talonar " TALONAR_VERSION "\n")},
        {{"--help"}, QStringLiteral("TALONAR_COM")},
        {{"-platform", "xcb", "--version"}, QStringLiteral("talonar " TALONAR_VERSION "\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TALONAR_PROGRAM), c.args);
        ASSERT_TRUE(program.waitForFinished(5000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        if (c.wanted.endsWith('\n'))
            EXPECT_EQ(out, c.wanted);
        else
            EXPECT_TRUE(out.contains(c.wanted)) << out.toStdString();
        EXPECT_TRUE(program.readAllStandardError().isEmpty());
    }
}

}  // namespace
