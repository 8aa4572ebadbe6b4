/*
 * Reads the trace path from the environment, starts the link's trace with it and shows a box if
 * that fails.
 */
#include "ui/protocol_trace.h"

#include <cstdlib>
#include <cstring>

#include "link/service.h"
#include "ui/message_box.h"

namespace talonar::ui {

void StartTraceFromEnvironment() {
    const char *path = std::getenv("TALONAR_TRACE");
    // A variable set to an empty text counts as unset.
    if (path == nullptr || path[0] == '\0') return;
    int code = 0;
    if (link::StartTrace(path, &code)) return;
    ShowMessage(QStringLiteral("Невозможно открыть файл протокола ") + QString::fromLocal8Bit(path) +
                QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)));
}

}  // namespace talonar::ui
