#include "cli/report.h"

#include <cstdio>

namespace talonar::cli {

void Report::Say(const std::string &line) {
    if (json_) return;
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Out at once: a second signal ends the program without flushing, and
    // a file or pipe would lose what was said before it.
    std::fflush(stdout);
}

void Report::Complain(const std::string &line) {
    if (json_) return;
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

int Report::Finish(int exit) {
    if (json_) {
        const std::string text = object_.Dump();
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return exit;
}

}  // namespace talonar::cli
