// Runs talonar-cli as its user does: a separate process, its output and
// exit status collected.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace talonar::cli::test {

// Each test process keeps a journal of its own (the programs it starts
// inherit it): what another test left pending on a reused pseudo-terminal
// is not told in this one's output. A fixture may set its own.
inline std::string &OwnJournalDir() {
    static std::string dir;
    return dir;
}
inline const bool kOwnJournal = [] {
    char dir[] = "/tmp/talonar-cli-journal-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return false;
    OwnJournalDir() = dir;
    ::setenv("XDG_STATE_HOME", dir, 1);
    std::atexit([] { std::filesystem::remove_all(OwnJournalDir()); });
    return true;
}();

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// `meanwhile`, when given, runs on a thread of its own with the process's id
// while the program runs (to signal it, say).
inline Outcome RunProgram(const std::string &program, const std::vector<std::string> &args,
                          const std::function<void(pid_t)> &meanwhile = {}) {
    int outPipe[2], errPipe[2];
    Outcome run;
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return run;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    ::posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    ::posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    std::thread beside;
    if (spawned == 0 && meanwhile) beside = std::thread(meanwhile, pid);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *into[2] = {&run.out, &run.err};
    int open = 2;
    while (spawned == 0 && open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit = WEXITSTATUS(status);
    if (beside.joinable()) beside.join();
    // Under a sanitizer, a report fails the test even where only part of
    // the output is compared.
    if (run.err.find("Sanitizer") != std::string::npos) ADD_FAILURE() << program << ": " << run.err;
    return run;
}

// talonar-cli as a user in no group (nobody), against a device only root
// may open, or a group the user is not in (GiveDevice). The build tree may
// sit where that user cannot reach, so a copy of the program runs; both go
// when this does.
class AsAnotherUser {
public:
    // Running as another user needs root and setpriv.
    static bool Possible() { return ::getuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

    AsAnotherUser() {
        if (::mkdtemp(dir_) == nullptr || ::chmod(dir_, 0755) != 0) return;
        program_ = std::string(dir_) + "/talonar-cli";
        device_ = std::string(dir_) + "/device";
        const int fd = ::open(device_.c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd >= 0) ::close(fd);
        ready_ = fd >= 0 && RunProgram("/bin/cp", {TALONAR_CLI_PROGRAM, program_}).exit == 0;
    }
    ~AsAnotherUser() {
        ::unlink(device_.c_str());
        ::unlink(program_.c_str());
        ::rmdir(dir_);
    }
    AsAnotherUser(const AsAnotherUser &) = delete;
    AsAnotherUser &operator=(const AsAnotherUser &) = delete;

    bool Ready() const { return ready_; }
    // The device to root and `group`, with `mode`.
    bool GiveDevice(const char *group, mode_t mode) const {
        const struct group *g = ::getgrnam(group);
        return g != nullptr && ::chown(device_.c_str(), 0, g->gr_gid) == 0 && ::chmod(device_.c_str(), mode) == 0;
    }
    const std::string &Device() const { return device_; }
    Outcome Run(const std::vector<std::string> &args) const {
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", program_};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("/usr/bin/setpriv", all);
    }

private:
    char dir_[40] = "/tmp/talonar-no-access-XXXXXX";
    std::string program_, device_;
    bool ready_ = false;
};

// Devices nobody may not open, and what the message advises for each: who
// may open it decides.
struct NoAccessCase {
    const char *group;  // the device's; its owner is root
    mode_t mode;
    const char *advice;
};
inline const NoAccessCase kNoAccessCases[] = {
    {"dialout", 0660, "добавьте пользователя в группу dialout: sudo usermod -aG dialout $USER, затем войдите снова"},
    {"users", 0660, "добавьте пользователя в группу users: sudo usermod -aG users $USER, затем войдите снова"},
    // Joining a group would not help.
    {"root", 0600,
     "открыть устройство может только root, добавление пользователя в группу dialout или другую не поможет: доступ "
     "должен дать администратор, например правилом udev"},
};

inline Outcome Cli(const std::vector<std::string> &args, const std::function<void(pid_t)> &meanwhile = {}) {
    return RunProgram(TALONAR_CLI_PROGRAM, args, meanwhile);
}

}  // namespace talonar::cli::test
