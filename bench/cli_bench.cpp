// talonar-cli as its user runs it, timed against its floors: find over
// ports with nothing behind them, the cost of a silent port per speed, a
// registrar at 9600 among seven empty ports, and status against the three
// commands' quiet gaps. Each figure is the median of several runs.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/simulator.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace talonar;

const char *gProgram = nullptr;

// Runs talonar-cli with its output thrown away; seconds and exit status.
double RunSeconds(const std::vector<std::string> &args, int *exit) {
    std::vector<char *> argv{const_cast<char *>(gProgram)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    int status = 0;
    if (::posix_spawn(&pid, gProgram, &actions, nullptr, argv.data(), environ) == 0)
        ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::posix_spawn_file_actions_destroy(&actions);
    *exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median seconds of `runs` runs; every run must end with `wantedExit`.
double Measure(const std::vector<std::string> &args, int wantedExit, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        int exit = -1;
        times.push_back(RunSeconds(args, &exit));
        if (exit != wantedExit) {
            std::fprintf(stderr, "unexpected exit status %d (wanted %d)\n", exit, wantedExit);
            std::exit(2);
        }
    }
    return Median(times);
}

// COM1..COM8 with nothing behind them, except COMn = `device` when given.
void MapPorts(int n, const std::string &device) {
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "TALONAR_COM" + std::to_string(i);
        const std::string path = i == n ? device : "/dev/talonar-bench-none-" + std::to_string(i);
        ::setenv(name.c_str(), path.c_str(), 1);
    }
}

const char kEightPorts[] = "COM1,COM2,COM3,COM4,COM5,COM6,COM7,COM8";

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cli_bench PATH-TO-talonar-cli\n");
        return 2;
    }
    gProgram = argv[1];
    const int runs = 7;

    // The floor of every run: starting the program and letting it end.
    const double start = Measure({"--version"}, 0, runs);
    std::printf("program start and end (--version):              %7.1f ms\n", start * 1e3);

    MapPorts(0, "");
    const double empty = Measure({"find", "--ports", kEightPorts}, 1, runs);
    std::printf("find, COM1..COM8 with nothing behind them:       %7.1f ms (target < 200 ms)\n", empty * 1e3);

    {
        sim::Simulator silent;
        sim::FaultRule rule;
        rule.kind = sim::FaultKind::Silence;
        silent.addFault(rule);
        MapPorts(1, silent.devicePath());
        const double one = Measure({"find", "--ports", "COM1", "--speeds", "19200"}, 1, 3);
        const double four = Measure({"find", "--ports", "COM1"}, 1, 3);
        std::printf("find, one silent port, one speed:                %7.1f ms (target <= 500 ms)\n", one * 1e3);
        std::printf("find, one silent port, four speeds, per speed:   %7.1f ms (target <= 500 ms)\n",
                    four / 4 * 1e3);
    }

    {
        sim::Options options;
        options.onlySpeed = 9600;
        sim::Simulator registrar(options);
        MapPorts(5, registrar.devicePath());
        const double found = Measure({"find", "--ports", kEightPorts}, 0, runs);
        std::printf("find, registrar at 9600 on COM5, 7 empty ports:  %7.1f ms (target < 1500 ms)\n",
                    found * 1e3);
    }

    {
        sim::Simulator registrar({sim::Receipt::Fiscal, 12345, 5000});
        MapPorts(1, registrar.devicePath());
        // Request and answer bytes of 76 "T", 107 "F" and 74 "X" with this
        // receipt; on a real line each byte takes 10 bits.
        const int bytes = (11 + 31) + (11 + 22) + (11 + 18);
        const double status = Measure({"status", "-s", "115200"}, 0, runs);
        const double gaps = 3 * 0.100;
        const double wire115200 = bytes * 10.0 / 115200;
        const double wire19200 = bytes * 10.0 / 19200;
        std::printf("status over the pty:                             %7.1f ms\n", status * 1e3);
        std::printf("  floor on the pty (3 quiet gaps of 100 ms):     %7.1f ms\n", gaps * 1e3);
        std::printf("  overhead (status - floor):                     %7.1f ms (target < 5 ms)\n",
                    (status - gaps) * 1e3);
        std::printf("  of which program start and end:                %7.1f ms\n", start * 1e3);
        std::printf("  real-line floor at 115200 / 19200 baud:        %7.1f / %.1f ms (%d bytes on the wire)\n",
                    (gaps + wire115200) * 1e3, (gaps + wire19200) * 1e3, bytes);
    }
    return 0;
}
