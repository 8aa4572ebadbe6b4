// talonar-cli find started while talonar-sim serves, both as their user
// starts them, nothing told of the simulator's device: find takes it from
// the port list and finds the registrar once, at the simulator's speed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "run_cli.h"
#include "sim_program.h"

namespace talonar::cli::test {
namespace {

class FindSimulator : public ::testing::Test {
protected:
    // COM1..COM8 with nothing behind them: the simulator is the only device.
    void SetUp() override {
        for (int n = 1; n <= 8; ++n) {
            const std::string none = "/dev/talonar-none-" + std::to_string(n);
            ::setenv(("TALONAR_COM" + std::to_string(n)).c_str(), none.c_str(), 1);
        }
    }
    void TearDown() override {
        for (int n = 1; n <= 8; ++n) ::unsetenv(("TALONAR_COM" + std::to_string(n)).c_str());
    }
};

TEST_F(FindSimulator, FindsTheRunningSimulatorOnceAtItsSpeed) {
    struct Case {
        std::vector<std::string> args;
        const char *speed;
    };
    const Case cases[] = {{{"--quiet"}, "19200"}, {{"--quiet", "--speed", "57600"}, "57600"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        talonar::testing::SimProgram sim(c.args);
        ASSERT_FALSE(sim.Device().empty()) << sim.Errors();

        const Outcome text = Cli({"find"});
        EXPECT_EQ(text.exit, 0) << text.err;
        EXPECT_EQ(text.out, "Регистратор найден: " + sim.Device() + ", " + c.speed + " бод\nПроверено портов: 1\n");

        const Outcome json = Cli({"find", "--json"});
        EXPECT_EQ(json.exit, 0) << json.err;
        EXPECT_EQ(json.out.rfind("{\"found\": [{\"port\": \"" + sim.Device() + "\", \"device\": \"" + sim.Device() +
                                     "\", \"speed\": " + c.speed + "}], \"tried\": 1, ",
                                 0),
                  0u)
            << json.out;
    }
}

// Once the simulator has ended, its device is no port of the list.
TEST_F(FindSimulator, NotListedOnceTheSimulatorHasEnded) {
    std::string device;
    {
        talonar::testing::SimProgram sim({"--quiet"});
        ASSERT_FALSE(sim.Device().empty()) << sim.Errors();
        device = sim.Device();
        EXPECT_EQ(sim.Stop(), 0);
    }
    const Outcome run = Cli({"find", "--json"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out.find(device), std::string::npos) << run.out;
    EXPECT_EQ(run.out.rfind("{\"found\": [], \"tried\": 0, ", 0), 0u) << run.out;
}

}  // namespace
}  // namespace talonar::cli::test
