// Message boxes of the window: the plain one (text, OK, no icon), the
// warning (warning icon, OK) and the standard error box (exception text,
// stop icon, OK). Both carry the
// application's name as caption. Everything goes through one hook, so tests
// can watch and answer them without a real modal loop.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include <QString>

#include "core/event_guard.h"

namespace talonar::ui {

enum class BoxKind { Plain, Error, Warning };

struct BoxRequest {
    BoxKind kind;
    QString caption;
    QString text;
};

// Replaces the real dialog; an empty hook brings the real one back.
using MessageBoxHook = std::function<void(const BoxRequest &)>;
void SetMessageBoxHook(MessageBoxHook hook);

void ShowMessage(const QString &text);
void ShowWarning(const QString &text);
void ShowException(const std::exception &error);

// The window's event boundary: runs a handler; an exception that leaves it
// ends up in the error box instead of unwinding through the event loop.
template <typename Handler>
void Guarded(Handler &&handler) noexcept {
    core::GuardEvent(std::forward<Handler>(handler),
                     [](const char *text) { ShowException(std::runtime_error(text)); });
}

}  // namespace talonar::ui
