// The rules every window follows, on a window system without a toolkit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/window_gate.h"

namespace talonar::test {
namespace {

using core::BoxKind;
using core::Gate;

class FakeSystem : public core::WindowSystem {
public:
    void PumpUntil(const std::atomic<bool> &finished) override {
        ++pumps;
        while (!finished.load()) {
            // The window's messages meanwhile: here, what a test asks for.
            if (duringWait) {
                auto step = std::move(duringWait);
                step();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Wake() override { ++wakes; }
    void CloseWindow() override { ++closes; }
    void DismissBox() override { ++dismissed; }
    void ShowBox(BoxKind kind, const std::string &text) override { boxes.push_back({kind, text}); }
    void SetBusy(bool) override {}

    struct Box {
        BoxKind kind;
        std::string text;
        bool operator==(const Box &) const = default;
    };
    std::vector<Box> boxes;
    int pumps = 0, wakes = 0, closes = 0, dismissed = 0;
    std::function<void()> duringWait;
};

class GateTest : public ::testing::Test {
protected:
    FakeSystem system_;
    int stops_ = 0;
    Gate gate_{system_, [this] { ++stops_; }};
};

TEST_F(GateTest, AnEventDuringAnotherIsDroppedAndInputIsDroppedOnlyWhileACommandWaits) {
    int ran = 0;
    bool dropsDuringWait = false;
    gate_.Event([&] {
        ++ran;
        EXPECT_FALSE(gate_.DropsInput());
        system_.duringWait = [&] {
            dropsDuringWait = gate_.DropsInput();
            // A click that reaches the window meanwhile runs nothing.
            gate_.Event([&] { ++ran; });
        };
        gate_.Await([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        EXPECT_FALSE(gate_.DropsInput());
    });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(dropsDuringWait);
    EXPECT_EQ(system_.wakes, 1);
    // Free again: the next event runs.
    gate_.Event([&] { ++ran; });
    EXPECT_EQ(ran, 2);
}

TEST_F(GateTest, ACloseDuringAnEventWaitsForItsOutcome) {
    struct Case {
        const char *name;
        Gate::Closer closer;
        std::vector<FakeSystem::Box> boxes;  // the outcome told after the close was asked for
        int dismissed;
    };
    const Case cases[] = {
        {"the operator reads the outcome", Gate::Closer::Operator, {{BoxKind::Plain, "Успешно"}}, 0},
        {"the system: no box, and the one on show goes", Gate::Closer::System, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        int stops = 0;
        Gate gate(system, [&] { ++stops; });
        bool mayClose = true;
        gate.Event([&] {
            mayClose = gate.MayClose(c.closer);
            // Not closed under the running handler.
            EXPECT_EQ(system.closes, 0);
            gate.Tell(BoxKind::Plain, "Успешно");
        });
        EXPECT_FALSE(mayClose);
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(system.boxes, c.boxes);
        EXPECT_EQ(system.dismissed, c.dismissed);
        EXPECT_EQ(system.closes, 1);
    }
    // No event runs: the window closes at once, nothing is stopped. A
    // session end the system then calls off leaves the boxes as they were.
    EXPECT_TRUE(gate_.MayClose(Gate::Closer::Operator));
    EXPECT_TRUE(gate_.MayClose(Gate::Closer::System));
    EXPECT_EQ(stops_, 0);
    EXPECT_EQ(system_.closes, 0);
    gate_.Tell(BoxKind::Plain, "Успешно");
    EXPECT_EQ(system_.boxes, (std::vector<FakeSystem::Box>{{BoxKind::Plain, "Успешно"}}));
}

TEST_F(GateTest, WhatEscapesAnEventIsTheErrorBoxAndTheWindowGoesOn) {
    gate_.Event([] { throw std::runtime_error("не вышло"); });
    gate_.Event([] { throw 42; });
    EXPECT_EQ(system_.boxes, (std::vector<FakeSystem::Box>{{BoxKind::Error, "не вышло"},
                                                           {BoxKind::Error, "Непредвиденная ошибка"}}));
    int ran = 0;
    gate_.Event([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

TEST_F(GateTest, AJobThatThrowsIsRethrownOnTheWindowsThreadOnceItHasEnded) {
    EXPECT_THROW(gate_.Await([] { throw std::runtime_error("порт"); }), std::runtime_error);
    // The same worker takes the next command.
    std::thread::id first, second;
    gate_.Await([&] { first = std::this_thread::get_id(); });
    gate_.Await([&] { second = std::this_thread::get_id(); });
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::this_thread::get_id());
}

}  // namespace
}  // namespace talonar::test
