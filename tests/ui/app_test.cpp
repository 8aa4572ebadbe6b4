// The real talonar program against the simulator: it comes up, waits for
// the operator, and ends cleanly when asked to.
#include <csignal>

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "sim/simulator.h"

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

}  // namespace
