// find and the protocol trace against the talonar-sim program: a registrar
// that answers at one speed only, and the trace beside the simulator's own
// record of the line.
#include <gtest/gtest.h>

#include "tests/support/file_at_size_limit.h"
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_cli.h"
#include "sim_program.h"

namespace talonar::cli::test {
namespace {

namespace fs = std::filesystem;

// talonar-sim running in the background for one test, recording the line.
class SimProgram : public talonar::testing::SimProgram {
public:
    explicit SimProgram(const std::vector<std::string> &args) : talonar::testing::SimProgram(WithQuiet(args), true) {}

private:
    static std::vector<std::string> WithQuiet(std::vector<std::string> args) {
        args.insert(args.begin(), "--quiet");
        return args;
    }
};

std::vector<std::string> Lines(const fs::path &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// find's JSON without its "ports" member (each port's outcome, checked on
// its own), so that the rest compares whole.
std::string WithoutPorts(const std::string &json) {
    const std::string key = ", \"ports\": [";
    const std::size_t at = json.find(key);
    if (at == std::string::npos) return json;
    std::size_t end = at + key.size();
    for (int depth = 1; end < json.size() && depth > 0; ++end) {
        if (json[end] == '"') end = json.find('"', end + 1);  // strings hold no brackets that count
        else if (json[end] == '[') ++depth;
        else if (json[end] == ']') --depth;
    }
    return json.substr(0, at) + json.substr(end);
}

class FindTest : public ::testing::Test {
protected:
    // COM1..COM8 with nothing behind them, but COM3 when `device` is given.
    void MapPorts(const std::string &device) {
        for (int n = 1; n <= 8; ++n) {
            const std::string name = "TALONAR_COM" + std::to_string(n);
            const std::string path = n == 3 && !device.empty() ? device : "/dev/talonar-none-" + std::to_string(n);
            ::setenv(name.c_str(), path.c_str(), 1);
        }
    }
    void TearDown() override {
        for (int n = 1; n <= 8; ++n) ::unsetenv(("TALONAR_COM" + std::to_string(n)).c_str());
        ::unsetenv("TALONAR_COM100");
    }
};

TEST_F(FindTest, FindsTheRegistrarAtItsOneSpeedAndNotInGarbage) {
    SimProgram sim({"--speed", "9600"});
    ASSERT_FALSE(sim.Device().empty());
    MapPorts(sim.Device());

    const Outcome run = Cli({"find", "--json", "--ports", "COM1,COM2,COM3,COM4,COM5,COM6,COM7,COM8"});
    EXPECT_EQ(run.exit, 0);
    // Only the one device that exists counts as tried.
    EXPECT_EQ(run.out.rfind("{\"found\": [{\"port\": \"COM3\", \"device\": \"" + sim.Device() +
                                "\", \"speed\": 9600}], \"tried\": 1, \"unmapped\": [], \"ports\": [",
                            0),
              0u)
        << run.out;
    EXPECT_NE(run.out.find("{\"port\": \"COM3\", \"device\": \"" + sim.Device() +
                           "\", \"outcome\": \"found\", \"speeds\": [9600]}"),
              std::string::npos)
        << run.out;
    // Asked once at each speed; garbage came back but at 9600.
    int requests = 0;
    for (const std::string &l : Lines(sim.Record())) requests += l.rfind("request ", 0) == 0;
    EXPECT_EQ(requests, 4);

    // The default list: COM1..COM8 first, then adapters the system has.
    const Outcome text = Cli({"find"});
    EXPECT_EQ(text.exit, 0);
    EXPECT_EQ(text.out.rfind("Регистратор найден: COM3 (" + sim.Device() + "), 9600 бод\n", 0), 0u) << text.out;
}

// Every port and speed where a whole answer came is reported.
TEST_F(FindTest, ReportsEveryPortAndSpeedThatAnswered) {
    SimProgram first({"--speed", "9600"}), second({"--speed", "115200"});
    ::setenv("TALONAR_COM2", first.Device().c_str(), 1);
    const Outcome run = Cli({"find", "--json", "--ports", "COM2," + second.Device(), "--speeds", "9600,115200"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out.rfind("{\"found\": [{\"port\": \"COM2\", \"device\": \"" + first.Device() +
                                "\", \"speed\": 9600}, {\"port\": \"" + second.Device() + "\", \"device\": \"" +
                                second.Device() + "\", \"speed\": 115200}], \"tried\": 2, \"unmapped\": [], ",
                            0),
              0u)
        << run.out;
}

// Three registrars, each at a speed of its own, asked at once (a thread a
// port): each found at its speed alone, every port asked at every speed;
// with the trace, which the ports share, every record stays whole.
TEST_F(FindTest, SeveralRegistrarsAskedAtOnce) {
    SimProgram slow({"--speed", "9600"}), middle({"--speed", "19200"}), fast({"--speed", "115200"});
    const std::pair<const SimProgram *, std::string> registrars[] = {
        {&slow, "9600"}, {&middle, "19200"}, {&fast, "115200"}};
    const std::vector<std::string> everySpeed = {"9600", "19200", "115200"};
    std::string ports, found;
    for (const auto &[sim, speed] : registrars) {
        ASSERT_FALSE(sim->Device().empty());
        ports += (ports.empty() ? "" : ",") + sim->Device();
        found += (found.empty() ? "" : ", ") + std::string("{\"port\": \"") + sim->Device() + "\", \"device\": \"" +
                 sim->Device() + "\", \"speed\": " + speed + "}";
    }
    const fs::path tracePath = slow.File("trace.txt");
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "with the trace" : "without the trace");
        std::vector<std::string> args = {"find", "--json", "--speeds", "9600,19200,115200", "--ports", ports};
        if (traced) args.insert(args.end(), {"--trace", tracePath.string()});
        const Outcome run = Cli(args);
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(WithoutPorts(run.out), "{\"found\": [" + found + "], \"tried\": 3, \"unmapped\": []}\n");
    }
    for (const auto &[sim, speed] : registrars) {
        int requests = 0;
        for (const std::string &l : Lines(sim->Record())) requests += l.rfind("request ", 0) == 0;
        EXPECT_EQ(requests, 2 * 3) << sim->Device();
    }

    // One record of nine lines for each port and speed; a port's records in
    // the order of its speeds.
    const std::vector<std::string> trace = Lines(tracePath);
    ASSERT_EQ(trace.size(), 9u * 9u);
    std::map<std::string, std::vector<std::string>> speedsOf;
    for (std::size_t at = 0; at < trace.size(); at += 9) {
        SCOPED_TRACE(trace[at + 1]);
        ASSERT_EQ(trace[at + 1].rfind("port ", 0), 0u);
        const std::size_t space = trace[at + 1].rfind(' ');
        speedsOf[trace[at + 1].substr(5, space - 5)].push_back(trace[at + 1].substr(space + 1));
        EXPECT_EQ(trace[at + 2].rfind("sent ", 0), 0u) << trace[at + 2];
        EXPECT_EQ(trace[at + 3].rfind("received ", 0), 0u) << trace[at + 3];
        EXPECT_EQ(trace[at + 4].rfind("command 74 ", 0), 0u) << trace[at + 4];
        EXPECT_EQ(trace[at + 8], "");
    }
    for (const auto &[sim, speed] : registrars) EXPECT_EQ(speedsOf[sim->Device()], everySpeed) << sim->Device();
}

TEST_F(FindTest, NothingFoundWhenTheRegistrarSpeaksAnotherSpeed) {
    SimProgram sim({"--speed", "115200"});
    MapPorts(sim.Device());
    const Outcome run = Cli({"--json", "find", "--speeds", "19200,9600", "--ports", "COM3,COM4,/dev/null"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out.rfind("{\"found\": [], \"tried\": 2, \"unmapped\": [], \"ports\": [", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\"outcome\": \"noise\""), std::string::npos) << run.out;
    const Outcome text = Cli({"find", "--speeds", "9600", "--ports", "COM3"});
    EXPECT_EQ(text.exit, 1);
    EXPECT_EQ(text.err, "Порт COM3 (" + sim.Device() +
                            "): приходят помехи, целого ответа нет: вероятно, регистратор на другой скорости или это "
                            "другое устройство\nРегистратор не найден (проверено портов: 1)\n");
}

// Each port tried is reported with why no registrar was found on it: a
// missing device, one held by another program, a silent one, one that
// answers at another speed; a missing one does not count as tried.
TEST_F(FindTest, EachPortWithItsReason) {
    SimProgram silent({"--silent"}), otherSpeed({"--speed", "2400"}), held({});
    const int holder = ::open(held.Device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string missing = "/dev/talonar-none";
    const Outcome run = Cli({"find", "--json", "--speeds", "9600,19200", "--ports",
                             missing + "," + held.Device() + "," + silent.Device() + "," + otherSpeed.Device()});
    ::close(holder);
    EXPECT_EQ(run.exit, 1);
    const std::pair<std::string, const char *> expected[] = {
        {missing, "missing"}, {held.Device(), "busy"}, {silent.Device(), "silent"}, {otherSpeed.Device(), "noise"}};
    for (const auto &[device, outcome] : expected)
        EXPECT_NE(run.out.find("\"device\": \"" + device + "\", \"outcome\": \"" + outcome + "\""),
                  std::string::npos)
            << outcome << ": " << run.out;
    EXPECT_NE(run.out.find("\"tried\": 3"), std::string::npos) << run.out;
}

// Without the right to the device, find names who may open it and what
// gives the right.
TEST(FindProgram, PortWithoutTheRightToItNamesWhoMayOpenIt) {
    if (!AsAnotherUser::Possible()) GTEST_SKIP() << "needs root and setpriv to run as another user";
    const AsAnotherUser nobody;
    ASSERT_TRUE(nobody.Ready());
    for (const NoAccessCase &c : kNoAccessCases) {
        SCOPED_TRACE(c.group);
        ASSERT_TRUE(nobody.GiveDevice(c.group, c.mode));
        const std::string why = std::string("нет доступа (") + c.advice + ") (Permission denied)";
        const Outcome text = nobody.Run({"find", "-s", "9600", "-p", nobody.Device()});
        EXPECT_EQ(text.exit, 1);
        EXPECT_EQ(text.err, "Порт " + nobody.Device() + ": " + why + "\nРегистратор не найден (проверено портов: 1)\n");
        const Outcome json = nobody.Run({"find", "--json", "-s", "9600", "-p", nobody.Device()});
        EXPECT_NE(json.out.find("\"outcome\": \"permission\", \"speeds\": [], \"message\": \"" + why + "\""),
                  std::string::npos)
            << json.out;
    }
}

// -p and -s narrow the search to that one port and that one speed, a COM
// name beyond COM8 included; the trace shows every speed the line was set to.
TEST_F(FindTest, OnlyThePortAndTheSpeedGiven) {
    SimProgram sim({"--speed", "19200"});
    const std::string device = sim.Device();
    ASSERT_FALSE(device.empty());
    MapPorts(device);
    ::setenv("TALONAR_COM100", device.c_str(), 1);
    const fs::path tracePath = sim.File("trace.txt");
    auto found = [&](const std::string &port, int tried) {
        return "{\"found\": [{\"port\": \"" + port + "\", \"device\": \"" + device +
               "\", \"speed\": 19200}], \"tried\": " + std::to_string(tried) + ", \"unmapped\": []}\n";
    };
    const std::vector<std::string> everySpeed = {"19200", "9600", "57600", "115200"};
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string json;
        std::vector<std::string> speedsSent;  // in order, on the simulator's line
    };
    const Case cases[] = {
        {{"-p", device}, 0, "{\"found\": [{\"port\": \"" + device + "\", \"device\": \"" + device +
                               "\", \"speed\": 19200}], \"tried\": 1, \"unmapped\": []}\n",
         everySpeed},
        {{"--port", "COM3"}, 0, found("COM3", 1), everySpeed},
        {{"--port=COM100"}, 0, found("COM100", 1), everySpeed},
        {{"-s", "19200", "--ports", "COM4,COM3"}, 0, found("COM3", 1), {"19200"}},  // COM4: no such device
        // The registrar answers at 19200 only: asked at 9600 alone, it is not found.
        {{"-p", "COM3", "-s", "9600"}, 1,
         "{\"found\": [], \"tried\": 1, \"unmapped\": [], \"message\": \"Регистратор не найден\"}\n", {"9600"}},
    };
    for (const Case &c : cases) {
        std::string name;
        for (const std::string &a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        fs::remove(tracePath);
        const std::size_t before = Lines(sim.Record()).size();
        std::vector<std::string> args = {"find", "--json", "--trace", tracePath.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = Cli(args);
        EXPECT_EQ(run.exit, c.exit);
        EXPECT_EQ(WithoutPorts(run.out), c.json);
        std::vector<std::string> speeds;
        for (const std::string &l : Lines(tracePath))
            if (l.rfind("port ", 0) == 0) {
                EXPECT_EQ(l.substr(0, 6 + device.size()), "port " + device + " ") << l;
                speeds.push_back(l.substr(l.rfind(' ') + 1));
            }
        EXPECT_EQ(speeds, c.speedsSent);
        const std::vector<std::string> record = Lines(sim.Record());
        int requests = 0;
        for (std::size_t i = before; i < record.size(); ++i) requests += record[i].rfind("request ", 0) == 0;
        EXPECT_EQ(requests, static_cast<int>(c.speedsSent.size()));
    }

    // The text names the port as typed and the device it stands for.
    const Outcome text = Cli({"find", "-p", "COM100", "-s", "19200"});
    EXPECT_EQ(text.exit, 0);
    EXPECT_EQ(text.out, "Регистратор найден: COM100 (" + device + "), 19200 бод\nПроверено портов: 1\n");
    EXPECT_EQ(text.err, "");
}

// A COM name with no device here is said to be left out, and not counted
// among the ports searched.
TEST_F(FindTest, ComNameWithoutADeviceIsReportedNotSearched) {
    SimProgram sim({});
    MapPorts(sim.Device());
    ::unsetenv("TALONAR_COM100");
    const std::string unmapped =
        "Порт COM100 не проверен: нет устройства для этого порта (задайте путь устройства в $TALONAR_COM100)\n";

    const Outcome alone = Cli({"find", "-p", "COM100"});
    EXPECT_EQ(alone.exit, 1);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, unmapped + "Регистратор не найден (проверено портов: 0)\n");
    EXPECT_EQ(WithoutPorts(Cli({"find", "--json", "-p", "COM100"}).out),
              "{\"found\": [], \"tried\": 0, \"unmapped\": [\"COM100\"], \"message\": \"Регистратор не найден\"}\n");

    // Beside a port that is searched: the rest of the search goes on.
    const Outcome text = Cli({"find", "-s", "19200", "--ports", "COM100,COM3"});
    EXPECT_EQ(text.exit, 0);
    EXPECT_EQ(text.out, "Регистратор найден: COM3 (" + sim.Device() + "), 19200 бод\nПроверено портов: 1\n");
    EXPECT_EQ(text.err, unmapped);
    const Outcome json = Cli({"find", "--json", "-s", "19200", "--ports", "com100,COM3"});
    EXPECT_EQ(json.exit, 0);
    EXPECT_EQ(WithoutPorts(json.out), "{\"found\": [{\"port\": \"COM3\", \"device\": \"" + sim.Device() +
                                          "\", \"speed\": 19200}], \"tried\": 1, \"unmapped\": [\"com100\"]}\n");
    EXPECT_EQ(json.err, "");
}

// A device path longer than any fixed buffer, in TALONAR_COMn and as -p,
// is searched and opened like any other.
TEST_F(FindTest, DevicePathOfAnyLength) {
    SimProgram sim({});
    std::string dir = ::testing::TempDir() + "talonar-cli-long-path";
    while (dir.size() < 300) dir += "/" + std::string(40, 'd');
    fs::create_directories(dir);
    const std::string link = dir + "/registrar";
    fs::remove(link);
    fs::create_symlink(sim.Device(), link);
    MapPorts("");
    ::setenv("TALONAR_COM1", link.c_str(), 1);

    const Outcome found = Cli({"find", "-s", "19200", "-p", "COM1"});
    EXPECT_EQ(found.exit, 0);
    EXPECT_EQ(found.out, "Регистратор найден: COM1 (" + link + "), 19200 бод\nПроверено портов: 1\n");
    const Outcome status = Cli({"status", "-p", link});
    EXPECT_EQ(status.exit, 0) << status.err;
    EXPECT_EQ(status.err, "");
    fs::remove_all(::testing::TempDir() + "talonar-cli-long-path");
}

// Every request and every byte the simulator sent appear in the trace, in
// order, one record per command, with the decoded result.
TEST(Trace, MatchesTheSimulatorsRecordOfTheLine) {
    SimProgram recorded({"--receipt", "fiscal", "--accumulated", "123.45", "--filler", "AA55", "--for-command",
                         "107"});
    const fs::path recordPath = recorded.Record();
    const fs::path tracePath = recorded.File("trace.txt");
    ::setenv("TALONAR_COM2", recorded.Device().c_str(), 1);

    const Outcome run = Cli({"pay", "--close", "-p", "COM2", "--trace", tracePath.string()});
    ::unsetenv("TALONAR_COM2");
    ASSERT_EQ(run.exit, 0) << run.err;

    // The simulator's record: each request with the replies that followed it.
    struct Exchange {
        std::string request;
        std::string reply;
    };
    std::vector<Exchange> line;
    for (const std::string &l : Lines(recordPath)) {
        if (l.rfind("request ", 0) == 0) {
            line.push_back({l.substr(8), ""});
        } else if (l.rfind("reply ", 0) == 0 && !line.empty()) {
            line.back().reply += (line.back().reply.empty() ? "" : " ") + l.substr(6);
        }
    }
    ASSERT_EQ(line.size(), 7u);  // 76, 107, 74, 76, 53, 76, 56

    const std::vector<std::string> trace = Lines(tracePath);
    const std::regex time(R"(time \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    ASSERT_EQ(trace.size(), 7u * 9u);
    for (std::size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(i);
        const auto at = trace.begin() + static_cast<long>(i * 9);
        EXPECT_TRUE(std::regex_match(at[0], time)) << at[0];
        EXPECT_EQ(at[1], "port " + recorded.Device() + " 19200");
        EXPECT_EQ(at[2], "sent " + line[i].request);
        EXPECT_EQ(at[3], "received " + line[i].reply);
        EXPECT_EQ(at[8], "");
    }
    // Decoded results, the filler ahead of 107's answer included above.
    EXPECT_EQ(std::vector<std::string>(trace.begin() + 4, trace.begin() + 8),
              (std::vector<std::string>{"command 76 Состояние фискальной транзакции", "flags 00000000",
                                        "status 00 00 00 00 00 00", "fields 4 \"1\" \"1\" \"12345\" \"0\""}));
    EXPECT_EQ(trace[9 + 3].rfind("received AA 55 01 ", 0), 0u) << trace[12];
    EXPECT_EQ(trace[2 * 9 + 5], "flags 00000400");
    EXPECT_EQ(trace[2 * 9 + 6], "status 00 00 08 00 00 00");
    // The payment after the totals read just before it: LEN, SEQ (any), 53,
    // tab, P, 123.45.
    EXPECT_TRUE(std::regex_match(trace[4 * 9 + 2].substr(0, 32),
                                 std::regex("sent 01 2C [0-9A-F]{2} 35 09 50 31 32 33 ")))
        << trace[4 * 9 + 2];

    // A second run appends.
    ::setenv("TALONAR_COM2", recorded.Device().c_str(), 1);
    EXPECT_EQ(Cli({"status", "-p", "COM2", "--trace", tracePath.string()}).exit, 0);
    ::unsetenv("TALONAR_COM2");
    EXPECT_EQ(Lines(tracePath).size(), 10u * 9u);
}

std::string Contents(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What the command sent is in the trace while it still waits: a registrar
// that never answers leaves the CLI waiting about 5 s, and the request's
// lines are read from the file meanwhile.
TEST(Trace, RequestIsInTheFileWhileTheCommandWaits) {
    SimProgram silent({"--silent"});
    const fs::path tracePath = silent.File("trace.txt");
    ::setenv("TALONAR_COM2", silent.Device().c_str(), 1);
    auto run = std::async(std::launch::async,
                          [&] { return Cli({"status", "-p", "COM2", "--trace", tracePath.string()}); });
    std::string duringWait;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < deadline &&
           run.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        duringWait = Contents(tracePath);
        if (duringWait.find("\nsent ") != std::string::npos && duringWait.back() == '\n') break;
    }
    const bool stillWaiting = run.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    const Outcome done = run.get();
    ::unsetenv("TALONAR_COM2");
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(done.exit, 1);  // no answer

    std::vector<std::string> request;
    for (const std::string &l : Lines(silent.Record()))
        if (l.rfind("request ", 0) == 0) request.push_back(l.substr(8));
    ASSERT_EQ(request.size(), 1u);
    const std::regex head("time [0-9T:.Z-]+\nport " + silent.Device() + " 19200\nsent " + request[0] + "\n");
    EXPECT_TRUE(std::regex_match(duringWait, head)) << duringWait;
    // The whole record begins with those very bytes.
    const std::string record = Contents(tracePath);
    EXPECT_EQ(record.substr(0, duringWait.size()), duringWait);
    EXPECT_EQ(Lines(tracePath).size(), 9u);
    EXPECT_EQ(record.substr(duringWait.size()).rfind("received \ncommand 76 ", 0), 0u) << record;
}

// Only an ordinary file is a trace: a link at the name (planted in /tmp, it
// would have root append to its target), a FIFO with or without a reader,
// a directory or a device is told at once, exit 2, and nothing is sent or
// written. Should the CLI wait on a FIFO, the test opens its reading end so
// as to fail rather than hang.
TEST(Trace, OnlyAnOrdinaryFileIsATrace) {
    SimProgram sim({});
    const fs::path target = sim.File("target.txt"), link = sim.File("trace-link"), fifo = sim.File("trace.fifo"),
                   dir = sim.File("trace-dir");
    std::ofstream(target.string()) << "kept\n";
    fs::create_symlink(target, link);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir);
    struct Case {
        fs::path path;
        const char *reason;
        bool readFifo = false;
    };
    const Case cases[] = {
        {link, "Too many levels of symbolic links"},
        {fifo, "No such device or address"},
        {fifo, "No such device or address", true},
        {dir, "Is a directory"},
        {"/dev/full", "No such device or address"},
    };
    ::setenv("TALONAR_COM2", sim.Device().c_str(), 1);
    for (const Case &c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(c.path.string() + (c.readFifo ? " (read)" : "") + (json ? " --json" : ""));
            const int reader = c.readFifo ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            std::vector<std::string> args{"status", "-p", "COM2", "--trace", c.path.string()};
            if (json) args.push_back("--json");
            auto run = std::async(std::launch::async, [&] { return Cli(args); });
            if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                const int rescue = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                run.wait();
                ::close(rescue);
                ADD_FAILURE() << "talonar-cli waited on the trace";
            }
            const Outcome done = run.get();
            const std::string message = "Невозможно открыть файл протокола " + c.path.string() + ": " + c.reason;
            EXPECT_EQ(done.exit, 2);
            if (json) {
                EXPECT_EQ(done.out, "{\"error\": \"trace\", \"message\": \"" + message + "\"}\n");
            } else {
                EXPECT_EQ(done.err, "talonar-cli: " + message + "\n");
            }
            if (reader >= 0) {
                char byte;
                EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO got bytes";
                ::close(reader);
            }
        }
    }
    EXPECT_TRUE(Lines(sim.Record()).empty());  // nothing sent
    EXPECT_EQ(Contents(target), "kept\n");

    // The same file by its own name is a trace as ever.
    EXPECT_EQ(Cli({"status", "-p", "COM2", "--trace", target.string()}).exit, 0);
    ::unsetenv("TALONAR_COM2");
    EXPECT_EQ(Contents(target).rfind("kept\ntime ", 0), 0u);
    EXPECT_EQ(Lines(target).size(), 1u + 3u * 9u);
}

using talonar::test::FileAtSizeLimit;

// Every write to the trace fails: told once for the run, however many
// commands, and the command is done as without a trace.
TEST(Trace, FailedWriteIsToldOnceAndTheCommandIsDone) {
    SimProgram sim({"--receipt", "fiscal", "--accumulated", "123.45"});
    const fs::path trace = sim.File("full-trace.txt");
    ::setenv("TALONAR_COM2", sim.Device().c_str(), 1);
    const Outcome plain = Cli({"status", "-p", "COM2"});
    const Outcome plainJson = Cli({"status", "-p", "COM2", "--json"});
    Outcome text, json;
    {
        const FileAtSizeLimit full(trace);
        if (!full.Ready()) GTEST_SKIP() << "no room under the file size limit";
        text = Cli({"status", "-p", "COM2", "--trace", trace.string()});
        json = Cli({"status", "-p", "COM2", "--json", "--trace", trace.string()});
    }
    ::unsetenv("TALONAR_COM2");
    const std::string message =
        "Ошибка записи в файл протокола " + trace.string() + ": File too large. Протокол больше не пишется.";

    ASSERT_EQ(plain.exit, 0) << plain.err;
    EXPECT_EQ(text.exit, 0);
    EXPECT_EQ(text.out, plain.out);
    EXPECT_EQ(text.err, "talonar-cli: " + message + "\n");

    // One object still: the command's, with the trace's failure in it.
    EXPECT_EQ(json.exit, 0);
    EXPECT_TRUE(json.err.empty()) << json.err;
    ASSERT_EQ(plainJson.out.substr(plainJson.out.size() - 2), "}\n");
    EXPECT_EQ(json.out,
              plainJson.out.substr(0, plainJson.out.size() - 2) + ", \"trace_error\": \"" + message + "\"}\n");

    int requests = 0;
    for (const std::string &l : Lines(sim.Record())) requests += l.rfind("request ", 0) == 0;
    EXPECT_EQ(requests, 4 * 3);  // 76, 107, 74 each run
    EXPECT_EQ(fs::file_size(trace), FileAtSizeLimit::Limit);
}

}  // namespace
}  // namespace talonar::cli::test
