// Start-up to the first shown window and peak memory of a program against
// the minimal window, runs alternating, medians compared.
//   startup_bench PROBE.so PROGRAM MINIMAL [runs]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
    // Stays negative when no time came through the pipe, which main takes as "no window shown".
    double startMs = -1;
    double peakMb = -1;
};

// Must read the same clock as the preloaded probe, since Launch subtracts one reading from the
// other.
long long NowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs the program once with the probe preloaded. The probe writes the time of the first exposure
// into the pipe and quits the program, so no window has to be closed by hand.
Run Launch(const char *probe, const char *program) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    // Taken before fork, so process creation and loading count as start-up.
    const long long started = NowNs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setenv("LD_PRELOAD", probe, 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TALONAR_SHOWN_FD", std::to_string(fds[1]).c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execl(program, program, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[64];
    // Reads until end of file, which comes only when no write end is open; that is why the parent
    // closes its own copy first.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    // wait4 reports the usage of this one child, whereas getrusage would mix all the children
    // waited for so far.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run r;
    // Nanoseconds to milliseconds: a start at 5000000000 and an exposure at 5120000000 give 120.0.
    if (!text.empty()) r.startMs = static_cast<double>(std::stoll(text) - started) / 1e6;
    // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50.0.
    r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return r;
}

// Takes the upper middle value for an even count: index 2 of four. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PROBE.so PROGRAM MINIMAL [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 4 ? std::atoi(argv[4]) : 11;
    std::vector<double> startP, startM, peakP, peakM;
    Launch(argv[1], argv[2]);  // warm the file cache
    Launch(argv[1], argv[3]);
    // Alternating the two programs spreads any drift in machine load over both.
    for (int i = 0; i < runs; ++i) {
        const Run p = Launch(argv[1], argv[2]);
        const Run m = Launch(argv[1], argv[3]);
        if (p.startMs < 0 || m.startMs < 0) {
            std::fprintf(stderr, "a program ended without showing a window\n");
            return 1;
        }
        startP.push_back(p.startMs);
        startM.push_back(m.startMs);
        peakP.push_back(p.peakMb);
        peakM.push_back(m.peakMb);
    }
    const double sp = Median(startP), sm = Median(startM), pp = Median(peakP), pm = Median(peakM);
    // Only the file name of MINIMAL is printed, or the whole argument when it has no slash.
    const char *floor = std::strrchr(argv[3], '/') != nullptr ? std::strrchr(argv[3], '/') + 1 : argv[3];
    std::printf("start-up to first shown window (median of %d): utility %.1f ms, %s "
                "%.1f ms, ratio %.2f (target < 1.3)\n",
                runs, sp, floor, sm, sp / sm);
    std::printf("peak resident memory (median of %d): utility %.1f MB, %s %.1f MB, "
                "ratio %.2f (target < 1.3)\n",
                runs, pp, floor, pm, pp / pm);
    return 0;
}
