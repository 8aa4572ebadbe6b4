#include "win32/trace_start.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/view.h"
#include "link/service.h"

namespace talonar::win32 {

void StartTraceFromEnvironment(core::View &view) {
    const char *path = std::getenv("TALONAR_TRACE");
    if (path == nullptr || path[0] == '\0') return;
    int code = 0;
    if (link::StartTrace(path, &code)) return;
    // The Linux window's words; the C library's reason is in English here.
    view.ShowMessage(std::string("Невозможно открыть файл протокола ") + path + ": " + std::strerror(code));
}

}  // namespace talonar::win32
