#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "line.h"
#include "sim/frames.h"
#include "talonar/version.h"

namespace talonar::sim {
namespace {

using namespace std::chrono_literals;

// Runs the program with stdout and stderr into files; gives its exit code.
int RunProgram(const std::vector<std::string> &args, std::string *out = nullptr) {
    std::string cmd = TALONAR_SIM_PROGRAM;
    for (const auto &a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    int status = ::pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, HelpExplainsOptions) {
    std::string out;
    EXPECT_EQ(RunProgram({"--help"}, &out), 0);
    for (const char *opt : {"--receipt", "--accumulated", "--paid", "--nak", "--silent", "--bad-checksum",
                            "--status", "--split", "--filler", "--late-etx", "--for-command", "--path-file",
                            "--quiet", "--speed", "--record"})
        EXPECT_NE(out.find(opt), std::string::npos) << opt;
}

TEST(Program, VersionIsTheProjectVersion) {
    std::string out;
    EXPECT_EQ(RunProgram({"--version"}, &out), 0);
    EXPECT_EQ(out, "talonar-sim " TALONAR_VERSION "\n");
}

TEST(Program, BadOptionsExitTwoWithMessage) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--receipt", "open"},
        {"--receipt"},
        {"--paid", "12.50"},
        {"--status", "00,02"},
        {"--split", "3"},
        {"--filler", "XY"},
        {"--late-etx", "-1"},
        {"--for-command", "53"},
        {"--nak", "--for-command", "abc"},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        std::string out;
        EXPECT_EQ(RunProgram(args, &out), 2);
        EXPECT_NE(out.find("talonar-sim: "), std::string::npos);
    }
}

TEST(Program, ServesUntilTerminated) {
    char dir[] = "/tmp/talonar-sim-testXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string pathFile = std::string(dir) + "/path";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execl(TALONAR_SIM_PROGRAM, TALONAR_SIM_PROGRAM, "--receipt", "fiscal", "--accumulated", "8595",
                "--paid", "1250", "--nak", "--for-command", "57", "--path-file", pathFile.c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    std::string device;
    for (int i = 0; i < 100 && device.empty(); ++i) {
        std::ifstream in(pathFile);
        std::getline(in, device);
        if (device.empty()) std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(device.empty());
    {
        test::Line line(device);
        ASSERT_TRUE(line.ok());
        const std::array<std::uint8_t, 6> plain{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        line.write(BuildRequestFrame(1, 76, "T"));
        EXPECT_EQ(line.read(), BuildAnswerFrame(1, 76, "1,1,8595,1250", plain));
        line.write(BuildRequestFrame(2, 57, ""));
        EXPECT_EQ(line.read(), test::Bytes{0x15});
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::remove(pathFile.c_str());
    ::rmdir(dir);
}

}  // namespace
}  // namespace talonar::sim
