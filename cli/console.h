// What the program is given and how its text reaches the user, one file
// per platform: the text is UTF-8 inside, whatever the system hands over
// or shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talonar::cli {

enum class Stream { Out, Err };

// Writes `text` (UTF-8) to standard output or error at once, unbuffered:
// as characters to a console (Windows' console shows no UTF-8 bytes
// faithfully), as UTF-8 bytes to a file or pipe. Also the last words of a
// second interrupt go this way.
void WriteText(Stream stream, std::string_view text);

// The program itself with its arguments (UTF-8, the program's name left
// out); each platform's entry point calls it.
int Main(const std::vector<std::string> &args);

}  // namespace talonar::cli
