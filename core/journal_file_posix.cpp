/*
 * Implements a small set of file operations on POSIX calls: finding and creating a per-user
 * folder, appending text so that it reaches the disk, reading it back, and renaming one file over
 * another. No state is kept between calls; a function that needs a descriptor opens and closes its
 * own. Folder and AppendDurably report failures through systemCode, which ErrorText can turn into
 * words, while the readers fall back to an empty result.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/journal_file.h"

namespace talonar::core::journal_file {
namespace {

// A folder that is already there counts as success, so this can run on every start. Only the last
// level of the path is created.
bool MakeFolder(const std::string &path, int *systemCode) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    *systemCode = errno;
    return false;
}

}  // namespace

std::string Folder(int *systemCode) {
    *systemCode = 0;
    std::string base;
    // Relative values are passed over. XDG_STATE_HOME=/s gives /s/talonar; otherwise HOME=/home/u
    // gives /home/u/.local/state/talonar.
    if (const char *state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        base = state;
    } else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local";
        if (!MakeFolder(base, systemCode)) return {};
        base += "/state";
    } else {
        *systemCode = ENOENT;
        return {};
    }
    if (!MakeFolder(base, systemCode)) return {};
    const std::string folder = base + "/talonar";
    if (!MakeFolder(folder, systemCode)) return {};
    return folder;
}

bool AppendDurably(const std::string &path, const std::string &text, int *systemCode) {
    // Never through a link: the journal is this user's own file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *systemCode = errno;
        return false;
    }
    bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (!done) *systemCode = errno != 0 ? errno : ENOSPC;
    // Success is reported only after the data is flushed; after a failure here the text may still
    // be in the file.
    if (done && ::fdatasync(fd) != 0) {
        *systemCode = errno;
        done = false;
    }
    ::close(fd);
    return done;
}

std::string ReadWhole(const std::string &path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

std::optional<char> LastByte(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char last = 0;
    // Seeking one byte back from the end fails on an empty file, so that gives nullopt, just as a
    // file that cannot be opened does.
    const bool read = ::lseek(fd, -1, SEEK_END) >= 0 && ::read(fd, &last, 1) == 1;
    ::close(fd);
    return read ? std::optional<char>(last) : std::nullopt;
}

std::uint64_t SizeOf(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

bool Replace(const std::string &from, const std::string &to) { return std::rename(from.c_str(), to.c_str()) == 0; }

std::string ErrorText(int code) { return std::strerror(code); }

std::string Environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

char Separator() { return '/'; }

}  // namespace talonar::core::journal_file
