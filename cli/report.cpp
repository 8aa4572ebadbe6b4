#include "report.h"

#include "console.h"

namespace talonar::cli {

void Report::Say(const std::string &line) {
    if (json_) return;
    // Out at once: a second signal ends the program without flushing, and
    // a file or pipe would lose what was said before it.
    WriteText(Stream::Out, line + '\n');
}

void Report::Complain(const std::string &line) {
    if (json_) return;
    WriteText(Stream::Err, line + '\n');
}

int Report::Finish(int exit) {
    if (json_) WriteText(Stream::Out, object_.Dump() + '\n');
    return exit;
}

}  // namespace talonar::cli
