// Where an event of a window (a click, a change of tab, the first
// activation, the start of the trace) enters the workflow. The workflow
// handles the failures it knows (a text that does not convert); whatever
// else escapes is told here in the error box, with the exception's text,
// and the window lives on: nothing unwinds into a toolkit's event loop or
// a window procedure.
#pragma once

#include <exception>
#include <utility>

#include "core/texts.h"

namespace talonar::core {

// `tellError(const char *text)` shows the error box.
template <typename Handler, typename TellError>
void GuardEvent(Handler &&handler, TellError &&tellError) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception &error) {
        tellError(error.what());
    } catch (...) {
        tellError(texts::kUnknownError);
    }
}

}  // namespace talonar::core
