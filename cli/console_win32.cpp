// Windows: a console is written in UTF-16 (WriteConsoleW), since its code
// pages show UTF-8 garbled or cut on Windows 7; a file or a pipe gets the
// UTF-8 bytes. Lines end in CR LF either way, as the C library wrote them.
// Arguments come in UTF-16 (wmain) and go on in UTF-8, so no name has to
// fit the ANSI code page.
#include <windows.h>

#include <algorithm>

#include "console.h"

namespace talonar::cli {
namespace {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8(const wchar_t *wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

// Well under what one WriteConsoleW takes on Windows 7 (its buffer of
// 64 KB is shared with the console's other work).
constexpr std::size_t kConsolePiece = 8192;

void WriteConsole(HANDLE console, const std::wstring &text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = std::min(kConsolePiece, text.size() - at);
        // A surrogate pair stays in one piece.
        if (at + n < text.size() && IS_HIGH_SURROGATE(text[at + n - 1]) && n > 1) --n;
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data() + at, static_cast<DWORD>(n), &written, nullptr) || written == 0)
            return;
        at += written;
    }
}

void WriteBytes(HANDLE file, const std::string &text) {
    for (std::size_t at = 0; at < text.size();) {
        DWORD written = 0;
        if (!::WriteFile(file, text.data() + at, static_cast<DWORD>(text.size() - at), &written, nullptr) ||
            written == 0)
            return;
        at += written;
    }
}

}  // namespace

void WriteText(Stream stream, std::string_view text) {
    const HANDLE to = ::GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (to == nullptr || to == INVALID_HANDLE_VALUE) return;
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    DWORD mode = 0;
    if (::GetConsoleMode(to, &mode)) {
        WriteConsole(to, Wide(lines));
    } else {
        WriteBytes(to, lines);
    }
}

}  // namespace talonar::cli

// mingw-w64 links this with -municode.
extern "C" int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(talonar::cli::Utf8(argv[i]));
    return talonar::cli::Main(args);
}
