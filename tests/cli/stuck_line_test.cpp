// talonar-cli on a line that takes no writes (output stopped, as flow
// control or a stuck adapter holds it): a command ends as a timeout, and
// find reports the stuck port beside the registrar on a good one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "run_cli.h"
#include "sim_program.h"
#include "tests/link/pty_peer.h"

namespace talonar::cli::test {
namespace {

using Clock = std::chrono::steady_clock;
using link::test::PtyPeer;

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

class StuckLine : public ::testing::Test {
protected:
    void SetUp() override { stuck.StopOutput(); }
    void TearDown() override {
        stuck.ResumeOutput();
        ::unsetenv("TALONAR_COM1");
        ::unsetenv("TALONAR_COM2");
    }

    PtyPeer stuck;
};

TEST_F(StuckLine, StatusEndsAsATimeout) {
    ::setenv("TALONAR_COM1", stuck.Path().c_str(), 1);
    const auto start = Clock::now();
    const Outcome run = Cli({"-p", "COM1", "-s", "9600", "status"});
    EXPECT_LT(SecondsSince(start), 10.0);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Ошибка регистратора: Таймаут (команда ", 0), 0u) << run.err;
}

// Each port is asked on a thread of its own, with its own bound: the stuck
// one holds up neither the good one nor the end.
TEST_F(StuckLine, FindFindsTheGoodPortAndReportsTheStuckOne) {
    talonar::testing::SimProgram sim({"--quiet", "--speed", "9600"});
    ASSERT_FALSE(sim.Device().empty());
    ::setenv("TALONAR_COM1", sim.Device().c_str(), 1);
    ::setenv("TALONAR_COM2", stuck.Path().c_str(), 1);
    const auto start = Clock::now();
    const Outcome run = Cli({"find", "--json", "--ports", "COM1,COM2"});
    // Every speed on the stuck port ends at its write bound, a second or so.
    EXPECT_LT(SecondsSince(start), 30.0);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out.rfind("{\"found\": [{\"port\": \"COM1\", \"device\": \"" + sim.Device() +
                                "\", \"speed\": 9600}], \"tried\": 2, \"unmapped\": [], \"ports\": [",
                            0),
              0u)
        << run.out;
    EXPECT_NE(run.out.find("{\"port\": \"COM2\", \"device\": \"" + stuck.Path() + "\", \"outcome\": \"silent\""),
              std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace talonar::cli::test
