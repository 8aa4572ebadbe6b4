// Terminals, files and pipes here take UTF-8 as it is.
#include <cstdio>

#include "console.h"

namespace talonar::cli {

void WriteText(Stream stream, std::string_view text) {
    FILE *const to = stream == Stream::Out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

}  // namespace talonar::cli

int main(int argc, char **argv) { return talonar::cli::Main(std::vector<std::string>(argv + 1, argv + argc)); }
