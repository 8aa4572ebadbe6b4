// A running simulator's device in the port list: named in a folder by the
// simulator, listed only while its process lives and the device is there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/ports.h"
#include "core/ports_simulator.h"

namespace talonar::core {
namespace {

namespace fs = std::filesystem;

// Checks how a simulator makes its device known through a small file named simulator, with the
// process id on the first line and the device path on the second. The fixture gives each test its
// own state folder and a real pseudo-terminal. Name writes that file by hand, so that Published
// can be tried on good, stale and malformed content, while Publish and Withdraw are tried on the
// same folder. The last test reaches the file through XDG_STATE_HOME and the window's port list.
class SimulatorPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/talonar-simulator-port-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        state_ = dir;
        folder_ = state_ + "/talonar";
        fs::create_directories(folder_);
        // A pseudo-terminal as the simulator has one.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        // ptsname returns a pointer to storage that a later call may overwrite, so the path is
        // copied into a string.
        pty_ = ::ptsname(master_);
    }
    void TearDown() override {
        // The master stays open until the test is over, because the device under /dev/pts goes
        // away once it is closed.
        if (master_ >= 0) ::close(master_);
        fs::remove_all(state_);
    }
    // The temporary stream replaces earlier content and closes at the end of the statement, so the
    // text is on file before Published reads it.
    void Name(const std::string &text) const { std::ofstream(folder_ + "/simulator") << text; }

    // The id of a process that has ended.
    static pid_t Ended() {
        const pid_t pid = ::fork();
        // The child leaves by _exit, so it runs none of the test program's exit handlers. The
        // parent then waits for it, since an ended child that nobody has waited for still holds
        // its process id.
        if (pid == 0) ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }

    std::string state_, folder_, pty_;
    int master_ = -1;
};

TEST_F(SimulatorPortTest, ListedWhileItsProcessLivesAndTheDeviceIsThere) {
    Name(std::to_string(::getpid()) + "\n" + pty_ + "\n");
    const auto named = simulator_port::Published(folder_);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->path, pty_);
    // Dropping five characters removes "/dev/": "/dev/pts/3" gives "pts/3".
    EXPECT_EQ(named->name, pty_.substr(5));  // pts/N
    EXPECT_EQ(named->description, "симулятор talonar-sim");
    EXPECT_EQ(PortItemText(*named), pty_.substr(5) + ": симулятор talonar-sim");
}

TEST_F(SimulatorPortTest, NotListedWhenStaleOrNotSuch) {
    const std::string self = std::to_string(::getpid());
    const std::string regular = folder_ + "/plain-file";
    std::ofstream(regular) << "x";
    // Each row spoils one thing. The device rows carry this test's own id, so a dead process
    // cannot be the reason they are refused.
    const std::pair<const char *, std::string> cases[] = {
        {"its process ended", std::to_string(Ended()) + "\n" + pty_ + "\n"},
        {"the device is gone", self + "\n/dev/pts/talonar-none\n"},
        {"not a device", self + "\n" + regular + "\n"},
        {"no device named", self + "\n"},
        {"no process id", "/dev/pts/0\n"},
        {"empty", ""},
    };
    for (const auto &[why, text] : cases) {
        Name(text);
        EXPECT_FALSE(simulator_port::Published(folder_).has_value()) << why;
    }
    fs::remove(folder_ + "/simulator");
    EXPECT_FALSE(simulator_port::Published(folder_).has_value()) << "no file";
}

TEST_F(SimulatorPortTest, PublishedThenWithdrawnButNotAnotherSimulators) {
    int code = 0;
    ASSERT_TRUE(simulator_port::Publish(folder_, pty_, &code)) << code;
    ASSERT_TRUE(simulator_port::Published(folder_).has_value());
    EXPECT_EQ(simulator_port::Published(folder_)->path, pty_);
    simulator_port::Withdraw(folder_);
    EXPECT_FALSE(fs::exists(folder_ + "/simulator"));

    // One started later named its own device: this one's end leaves it.
    Name("1\n" + pty_ + "\n");
    // The path is the same as before and only the id differs, so Withdraw has to go by the id.
    simulator_port::Withdraw(folder_);
    EXPECT_TRUE(fs::exists(folder_ + "/simulator"));

    EXPECT_FALSE(simulator_port::Publish(state_ + "/no-such-folder", pty_, &code));
    EXPECT_NE(code, 0);
}

// The window's port list and find's ports: COM1..COM8, then the simulator,
// from the user's state folder.
TEST_F(SimulatorPortTest, PortListEndsWithTheSimulator) {
    const char *before = std::getenv("XDG_STATE_HOME");
    // Copied now, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
    Name(std::to_string(::getpid()) + "\n" + pty_ + "\n");
    const std::vector<PortEntry> entries = WindowPorts(PresentDevices());
    // Restored before the assertions, as a failed ASSERT leaves the test at once. A variable that
    // was not set is removed again, not left empty.
    before != nullptr ? ::setenv("XDG_STATE_HOME", saved.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().item, pty_.substr(5) + ": симулятор talonar-sim");
    EXPECT_EQ(entries.back().port, pty_);
}

}  // namespace
}  // namespace talonar::core
