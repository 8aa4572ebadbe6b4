// The Windows link under Wine against the simulator over a pseudo-terminal:
// Wine's COM1 is a link under the prefix that each test points at its own
// simulator. The Windows side is link_probe.exe, which runs the link's
// wrappers through the DLL and prints what each delivered and how long it
// took.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/link.h"
#include "sim/frames.h"
#include "sim/simulator.h"
#include "sim_program.h"

namespace talonar::wine {
namespace {

namespace fs = std::filesystem;

const fs::path kCom1 = fs::path(TALONAR_WINE_PREFIX) / "ports" / "COM1";

// Points Wine's COM1 at `device` (replacing the link in one step).
void MapCom1(const std::string &device) {
    const fs::path tmp = kCom1.string() + ".new";
    fs::remove(tmp);
    fs::create_symlink(device, tmp);
    fs::rename(tmp, kCom1);
}

std::string Quote(const std::string &s) { return "'" + s + "'"; }

// Runs a Windows program under Wine; gives its standard output and error.
std::string RunWindows(const std::string &exe, const std::vector<std::string> &args, int *exitCode = nullptr) {
    std::string cmd = Quote(TALONAR_WINE_RUN) + " " + Quote(TALONAR_WINE_PREFIX) + " " + Quote(exe);
    for (const auto &a : args) cmd += " " + Quote(a);
    cmd += " 2>&1 </dev/null";
    FILE *p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return {};
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = ::pclose(p);
    if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// One line of link_probe's output.
struct Outcome {
    int ret = -99;
    double ms = -1;
    int command = -1;
    std::uint32_t flags = 0;
    std::string fields;  // joined by '|'
    bool delivered = false;
};

std::vector<Outcome> Probe(const std::vector<std::string> &steps, int port = 1, int baud = 19200) {
    std::vector<std::string> args = {std::to_string(port), std::to_string(baud)};
    args.insert(args.end(), steps.begin(), steps.end());
    int code = -1;
    const std::string out = RunWindows(TALONAR_LINK_PROBE, args, &code);
    EXPECT_EQ(code, 0) << out;
    std::vector<Outcome> results;
    std::istringstream lines(out);
    std::string line;
    std::size_t next = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows text stream
        if (next >= steps.size() || line.rfind(steps[next] + " ", 0) != 0) continue;
        Outcome o;
        char fields[256] = {};
        unsigned flags = 0;
        const char *rest = line.c_str() + steps[next].size();
        const int n = std::sscanf(rest, " ret=%d ms=%lf command=%d flags=%x fields=%*d %255[^\n]", &o.ret, &o.ms,
                                  &o.command, &flags, fields);
        o.delivered = n >= 4;
        o.flags = flags;
        o.fields = fields;
        results.push_back(o);
        ++next;
    }
    EXPECT_EQ(results.size(), steps.size()) << out;
    results.resize(steps.size());
    return results;
}

class WineLine : public ::testing::Test {
protected:
    // The simulator plays the registrar with a fiscal receipt open.
    void Start(const std::vector<sim::FaultRule> &faults = {}) {
        sim::Options options;
        options.receipt = sim::Receipt::Fiscal;
        options.accumulated = 8595;
        options.paid = 1250;
        options.ownTerminal = true;
        sim_ = std::make_unique<sim::Simulator>(options);
        for (const auto &f : faults) sim_->addFault(f);
        MapCom1(sim_->devicePath());
    }
    sim::Simulator &Sim() { return *sim_; }

    std::unique_ptr<sim::Simulator> sim_;
};

sim::FaultRule Fault(sim::FaultKind kind) {
    sim::FaultRule f;
    f.kind = kind;
    return f;
}

TEST_F(WineLine, WireBytesOfEveryCommand) {
    Start();
    struct Case {
        const char *step;
        int command;
        const char *data;
    };
    const Case cases[] = {
        {"GetTransactionStatus:1", 76, "T"},  {"GetTransactionStatus:0", 76, ""},
        {"ItemInfo", 107, "F"},               {"GetRegistrarStatus:1", 74, "X"},
        {"GetRegistrarStatus:0", 74, "W"},    {"ReceiptTotal:C:12.5", 53, "\tC12.50"},
        {"ReceiptTotal:D:0", 53, "\tD0.00"},  {"CloseFiscalReceipt", 56, ""},
        {"CancelReceipt", 57, ""},            {"CloseNonFiscalReceipt", 39, ""},
    };
    std::vector<std::string> steps;
    for (const Case &c : cases) steps.push_back(c.step);
    const auto results = Probe(steps);
    const auto requests = Sim().requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].step);
        // The first command after start carries sequence value 1.
        EXPECT_EQ(requests[i].raw, sim::BuildRequestFrame(static_cast<int>(i) + 1, cases[i].command, cases[i].data));
        EXPECT_EQ(results[i].ret, 0);
        EXPECT_TRUE(results[i].delivered);
        EXPECT_EQ(results[i].command, cases[i].command);
    }
    EXPECT_EQ(results[0].flags, 0u);
    EXPECT_EQ(results[0].fields, "1|1|8595|1250");
}

TEST_F(WineLine, AnswerIsTakenAfterTheLineIsQuietFor100ms) {
    sim::FaultRule split = Fault(sim::FaultKind::Split);
    split.pieceSize = 4;
    split.pauseMs = 60;  // shorter than the quiet time: one answer
    split.command = 76;
    Start({split});
    const auto r = Probe({"GetRegistrarStatus:1", "GetTransactionStatus:1"});
    // A whole answer at once: back one quiet read time after it.
    EXPECT_EQ(r[0].flags, static_cast<std::uint32_t>(FlagFiscalReceiptOpen));
    EXPECT_GE(r[0].ms, 100);
    EXPECT_LT(r[0].ms, 1500);
    // 30 bytes in 8 pieces, 60 ms apart: taken whole, after the last piece.
    EXPECT_EQ(r[1].flags, 0u);
    EXPECT_EQ(r[1].fields, "1|1|8595|1250");
    EXPECT_GE(r[1].ms, 7 * 60 + 100);
    EXPECT_LT(r[1].ms, 2500);
}

TEST_F(WineLine, SilenceEndsTheCommandAfterAboutFiveSeconds) {
    Start({Fault(sim::FaultKind::Silence)});
    const auto r = Probe({"GetRegistrarStatus:1"});
    EXPECT_EQ(r[0].ret, 0);
    EXPECT_EQ(r[0].flags, static_cast<std::uint32_t>(FlagNoAnswer));
    EXPECT_GE(r[0].ms, 4500);
    EXPECT_LT(r[0].ms, 9000);
}

TEST_F(WineLine, NakAndBadChecksumAreReported) {
    sim::FaultRule nak = Fault(sim::FaultKind::Nak);
    nak.times = 1;
    sim::FaultRule checksum = Fault(sim::FaultKind::BadChecksum);
    checksum.times = 1;
    Start({nak, checksum});
    const auto r = Probe({"GetRegistrarStatus:1", "GetRegistrarStatus:1", "GetRegistrarStatus:1"});
    EXPECT_EQ(r[0].flags, static_cast<std::uint32_t>(FlagNak));
    EXPECT_LT(r[0].ms, 1500);
    EXPECT_EQ(r[1].flags, static_cast<std::uint32_t>(FlagChecksumMismatch));
    EXPECT_EQ(r[2].flags, static_cast<std::uint32_t>(FlagFiscalReceiptOpen));
    EXPECT_EQ(Sim().requests().size(), 3u);
}

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

using Requests = std::vector<std::pair<int, std::string>>;

// The programs start their SEQ anywhere: each request is checked byte for
// byte against the frame of its own SEQ, which follows the one before.
Requests Sent(const std::vector<sim::Request> &requests) {
    Requests sent;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].raw, sim::BuildRequestFrame(requests[i].seq, requests[i].command, requests[i].data));
        if (i > 0) {
            EXPECT_EQ(requests[i].seq, (requests[i - 1].seq + 1) % 95);
        }
        sent.emplace_back(requests[i].command, requests[i].data);
    }
    return sent;
}

TEST_F(WineLine, CommandLineStatusEndToEnd) {
    Start();
    int code = -1;
    const std::string out = WithoutCarriageReturns(RunWindows(TALONAR_CLI_EXE, {"--json", "status"}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out,
              "{\"receipt\": \"fiscal\", \"accumulated\": \"85.95\", \"paid\": \"12.50\", \"unpaid\": \"73.45\", "
              "\"can_cancel\": false, \"cancel_command\": null, \"can_close\": true, \"advice\": "
              "\"Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !\"}\n");
    EXPECT_EQ(Sent(Sim().requests()), (Requests{{76, "T"}, {107, "F"}, {74, "X"}}));
}

TEST_F(WineLine, CommandLinePayEndToEnd) {
    Start();
    int code = -1;
    const std::string out = WithoutCarriageReturns(
        RunWindows(TALONAR_CLI_EXE, {"--json", "pay", "--type", "credit", "--amount", "12.5"}, &code));
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("\"payment\": {\"type\": \"credit\", \"letter\": \"N\", \"amount\": \"12.50\"}, "
                       "\"unpaid\": \"60.95\", \"closed\": false"),
              std::string::npos)
        << out;
    // The analysis, the totals just before the payment, the payment, the refresh.
    EXPECT_EQ(Sent(Sim().requests()),
              (Requests{{76, "T"}, {107, "F"}, {74, "X"}, {76, "T"}, {53, "\tN12.50"}, {76, "T"}}));
    EXPECT_EQ(Sim().paid(), 2500);
}

// A trace named like a device, here the very port the registrar is on
// (com1.log is COM1 to Windows): refused before anything is opened, and
// not a byte reaches the line; an ordinary name in the same folder is
// written.
TEST_F(WineLine, CommandLineTraceNamedLikeADeviceIsRefused) {
    Start();
    const fs::path dir = fs::temp_directory_path() / ("talonar-wine-trace-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string folder = "Z:" + dir.string();
    for (const char *name : {"com1.log", "NUL.txt", "con"}) {
        SCOPED_TRACE(name);
        int code = -1;
        const std::string out = WithoutCarriageReturns(
            RunWindows(TALONAR_CLI_EXE, {"--json", "status", "--trace", folder + "\\" + name}, &code));
        EXPECT_EQ(code, 2) << out;
        EXPECT_NE(out.find("{\"error\": \"trace\", \"message\": \"Невозможно открыть файл протокола "),
                  std::string::npos)
            << out;
    }
    EXPECT_TRUE(Sim().requests().empty());
    EXPECT_TRUE(fs::is_empty(dir));

    int code = -1;
    RunWindows(TALONAR_CLI_EXE, {"status", "--trace", folder + "\\trace.log"}, &code);
    EXPECT_EQ(code, 0);
    std::ifstream in(dir / "trace.log");
    int records = 0;
    for (std::string line; std::getline(in, line);) records += line.rfind("time ", 0) == 0;
    EXPECT_EQ(records, 3);
    fs::remove_all(dir);
}

// The registrar answers at 57600 baud only (garbage at any other rate): the
// rate set through the Windows line settings reaches the line.
TEST_F(WineLine, CommandLineFindsTheRegistrarAtItsSpeed) {
    sim::Options options;
    options.ownTerminal = true;
    options.onlySpeed = 57600;
    sim_ = std::make_unique<sim::Simulator>(options);
    MapCom1(sim_->devicePath());
    int code = -1;
    const std::string out = WithoutCarriageReturns(RunWindows(TALONAR_CLI_EXE, {"--json", "find"}, &code));
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.rfind("{\"found\": [{\"port\": \"COM1\", \"device\": \"\\\\\\\\.\\\\COM1\", \"speed\": 57600}], ", 0), 0u)
        << out;
}

// The simulator program as a user starts it for Wine (--own-terminal), twice
// in a row under one Wine server: the second serves as the first did after
// the first has ended and its terminal is gone.
TEST(WineSimProgram, ServesWineAgainAfterAnEarlierSimulatorEnded) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        testing::SimProgram program({"--own-terminal", "--receipt", "refund", "--accumulated", "700", "--quiet"});
        ASSERT_FALSE(program.Device().empty()) << program.Errors();
        MapCom1(program.Device());
        const auto r = Probe({"GetTransactionStatus:1", "GetRegistrarStatus:1"});
        EXPECT_EQ(r[0].fields, "1|1|700|0");
        EXPECT_EQ(r[1].flags, static_cast<std::uint32_t>(FlagFiscalReceiptOpen | FlagRefundReceipt));
        EXPECT_EQ(program.Stop(), 0) << "ends cleanly on SIGTERM";
    }
}

// The help names the port variable as Windows' command prompt writes it.
TEST(WineCommandLine, HelpNamesThePortVariableTheWindowsWay) {
    int code = -1;
    const std::string out = RunWindows(TALONAR_CLI_EXE, {"--help"}, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("COMn = %TALONAR_COMn%, иначе \\\\.\\COMn"), std::string::npos) << out;
    EXPECT_EQ(out.find("$TALONAR_COMn"), std::string::npos) << out;
}

}  // namespace
}  // namespace talonar::wine
