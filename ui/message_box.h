// Message boxes of the window: the plain one (text, OK, no icon), the
// warning (warning icon, OK) and the standard error box (stop icon, OK),
// each with the application's name as caption. Everything goes through one
// hook, so tests can watch and answer them without a real modal loop.
#pragma once

#include <exception>
#include <functional>

#include <QString>

#include "core/window_gate.h"

namespace talonar::ui {

using core::BoxKind;

struct BoxRequest {
    BoxKind kind;
    QString caption;
    QString text;
};

// Replaces the real dialog; an empty hook brings the real one back.
using MessageBoxHook = std::function<void(const BoxRequest &)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The modal box of `kind`; returns once it is closed.
void ShowBox(BoxKind kind, const QString &text);
// The error box of an exception that escaped before the window's gate runs.
void ShowException(const std::exception &error);

}  // namespace talonar::ui
