// A file that has reached the largest size a process may write: with
// SIGXFSZ ignored every append to it fails (EFBIG), as on a full disk. The
// limit and the ignored signal pass to the programs started meanwhile;
// files below the limit are written as ever.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace talonar::test {

class FileAtSizeLimit {
public:
    static constexpr rlim_t Limit = 1 << 20;

    explicit FileAtSizeLimit(const std::filesystem::path &path) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max < Limit) return;
        if (!std::filesystem::exists(path)) std::ofstream(path).flush();
        std::filesystem::resize_file(path, Limit);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = Limit;
        ready_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileAtSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        if (previous_ != SIG_ERR) ::signal(SIGXFSZ, previous_);
    }
    FileAtSizeLimit(const FileAtSizeLimit &) = delete;
    FileAtSizeLimit &operator=(const FileAtSizeLimit &) = delete;
    bool Ready() const { return ready_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_ERR;
    bool ready_ = false;
};

}  // namespace talonar::test
