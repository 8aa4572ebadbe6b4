// The talonar-sim program in the background, started as a user starts it,
// for every test that needs a registrar on a pseudo-terminal. The program's
// path comes from TALONAR_SIM_PROGRAM (the talonar_sim_program target sets
// it).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace talonar::testing {

class SimProgram {
public:
    // Starts the program with --path-file and `args` (and --record Record()
    // when `record`), and waits until it has named its device. Device()
    // stays empty when it did not.
    explicit SimProgram(const std::vector<std::string> &args, bool record = false) {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("talonar-sim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string pathFile = File("path");
        std::vector<std::string> argv = {TALONAR_SIM_PROGRAM, "--path-file", pathFile};
        if (record) argv.insert(argv.end(), {"--record", Record()});
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> raw;
        for (std::string &a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                           0600);
        if (::posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);

        // The program renames the file into place, so a line read is whole.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(pathFile);
            std::string line;
            if (std::getline(in, line) && !line.empty()) {
                device_ = line;
                break;
            }
            if (Ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~SimProgram() {
        (void)Stop();
        // A sanitizer's report in the program fails the test: one at its
        // end, after the exchanges the test checks, would pass unseen.
        const std::string errors = Errors();
        if (errors.find("Sanitizer") != std::string::npos) ADD_FAILURE() << "talonar-sim: " << errors;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    SimProgram(const SimProgram &) = delete;
    SimProgram &operator=(const SimProgram &) = delete;

    // The pseudo-terminal it serves, or empty when it named none.
    const std::string &Device() const { return device_; }

    // A path in a folder of this program's own, removed with it.
    std::string File(const char *name) const { return (dir_ / name).string(); }

    // The simulator's own record of the line (with `record`).
    std::string Record() const { return File("record.txt"); }

    // What it wrote to its standard error, for failure messages.
    std::string Errors() const {
        std::ifstream in(File("stderr"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Ends it as a user would, with SIGTERM, and gives its exit status; -1
    // when a signal ended it or it could not be started. Later calls give
    // the same.
    int Stop() {
        if (pid_ > 0 && !Ended()) {
            ::kill(pid_, SIGTERM);
            Reap(0);
        }
        return exitStatus_;
    }

private:
    // True once it has ended; reaps it then.
    bool Ended() { return exited_ || Reap(WNOHANG); }

    bool Reap(int options) {
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid_, &status, options);
        } while (got < 0 && errno == EINTR);
        if (got != pid_) return false;
        exited_ = true;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitStatus_ = -1;
    std::string device_;
};

}  // namespace talonar::testing
