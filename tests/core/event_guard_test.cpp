// The windows' event boundary: whatever an event's handler lets escape is
// told in the error box, and the caller goes on.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/event_guard.h"
#include "core/number_convert.h"
#include "core/texts.h"

namespace talonar::core {
namespace {

TEST(EventGuard, WhatEscapesAHandlerIsToldOnceWithItsTextOrTheFixedOne) {
    struct Case {
        const char *name;
        std::function<void()> handler;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"nothing thrown", [] {}, {}},
        {"standard exception", [] { throw std::out_of_range("map::at"); }, {"map::at"}},
        {"conversion error", [] { StrToInt("x"); }, {"'x' is not a valid integer value"}},
        {"no exception class", [] { throw 42; }, {texts::kUnknownError}},
        {"a text thrown", [] { throw "a text"; }, {texts::kUnknownError}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> told;
        GuardEvent(c.handler, [&](const char *text) { told.emplace_back(text); });
        EXPECT_EQ(told, c.told);
    }
    static_assert(noexcept(GuardEvent([] { throw 1; }, [](const char *) {})));
}

}  // namespace
}  // namespace talonar::core
