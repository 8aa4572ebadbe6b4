// The Windows link under Wine against the simulator over a pseudo-terminal:
// Wine's COM1 is a link under the prefix that each test points at its own
// simulator. The Windows side is link_probe.exe, which runs the link's
// wrappers through the DLL and prints what each delivered and how long it
// took, dll_loader.exe, which loads the DLL by name, and talonar-cli.exe.
// The programs are the 64-bit build's, or those of the build that
// TALONAR_CROSS_DIR names (the 32-bit one for the x86. runs).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

const fs::path kCross = [] {
    const char *dir = std::getenv("TALONAR_CROSS_DIR");
    return fs::path(dir != nullptr && *dir != '\0' ? dir : TALONAR_CROSS_DIR);
}();
const std::string kPrefix = (kCross / "wine").string();
const std::string kLinkProbe = (kCross / "tests" / "windows" / "link_probe.exe").string();
const std::string kDllLoader = (kCross / "tests" / "windows" / "dll_loader.exe").string();
const std::string kCliExe = (kCross / "cli" / "talonar-cli.exe").string();
const fs::path kCom1 = fs::path(kPrefix) / "ports" / "COM1";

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
    std::string cmd = Quote(TALONAR_WINE_RUN) + " " + Quote(kPrefix) + " " + Quote(exe);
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
    const std::string out = RunWindows(kLinkProbe, args, &code);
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

// The DLL loaded by name, its functions taken by their plain names: the
// window's message, the posting hook and the callback each get the totals,
// then a payment goes out and its answer comes back, each read through the
// record's fixed offsets. The callback's read carries one status bit more.
TEST_F(WineLine, DllLoadedByNameServesAnOlderTillProgram) {
    sim::FaultRule bit = Fault(sim::FaultKind::StatusBits);
    bit.command = 76;
    bit.skip = 2;
    bit.times = 1;
    bit.status = {0, 0, 0, 0, 0x10, 0};
    Start({bit});
    int code = -1;
    const std::string out = WithoutCarriageReturns(RunWindows(kDllLoader, {"1", "12.5"}, &code));
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("totals flags=00020000 status=00 00 00 00 10 00\n"), std::string::npos) << out;
    EXPECT_NE(out.find("payment flags=00000000 fields=D|6095\n"), std::string::npos) << out;
    EXPECT_EQ(Sent(Sim().requests()), (Requests{{76, "T"}, {76, "T"}, {76, "T"}, {53, "\tC12.50"}}));
    EXPECT_EQ(Sim().paid(), 2500);
}

TEST_F(WineLine, CommandLineStatusEndToEnd) {
    Start();
    int code = -1;
    const std::string out = WithoutCarriageReturns(RunWindows(kCliExe, {"--json", "status"}, &code));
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
        RunWindows(kCliExe, {"--json", "pay", "--type", "credit", "--amount", "12.5"}, &code));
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
            RunWindows(kCliExe, {"--json", "status", "--trace", folder + "\\" + name}, &code));
        EXPECT_EQ(code, 2) << out;
        EXPECT_NE(out.find("{\"error\": \"trace\", \"message\": \"Невозможно открыть файл протокола "),
                  std::string::npos)
            << out;
    }
    EXPECT_TRUE(Sim().requests().empty());
    EXPECT_TRUE(fs::is_empty(dir));

    int code = -1;
    RunWindows(kCliExe, {"status", "--trace", folder + "\\trace.log"}, &code);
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
    const std::string out = WithoutCarriageReturns(RunWindows(kCliExe, {"--json", "find"}, &code));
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
        testing::SimProgram program({"--own-terminal", "--receipt", "refund", "--accumulated", "7.00", "--quiet"});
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
    const std::string out = RunWindows(kCliExe, {"--help"}, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("COMn = %TALONAR_COMn%, иначе \\\\.\\COMn"), std::string::npos) << out;
    EXPECT_EQ(out.find("$TALONAR_COMn"), std::string::npos) << out;
}

// Text outside the ANSI code page. The user's locale is Russian, as on a
// till in Russia: Wine's ANSI code page is then 1251 and its console's 866,
// and neither holds Greek or CJK letters.
const char kRussianLocale[] = "LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ";

// `s` as one word for sh.
std::string ShellWord(const std::string &s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// talonar-cli under Wine as a line for sh, in the Russian locale.
std::string CliLine(const std::vector<std::string> &args) {
    std::string line = kRussianLocale + ShellWord(TALONAR_WINE_RUN) + " " + ShellWord(kPrefix) + " " + ShellWord(kCliExe);
    for (const auto &a : args) line += " " + ShellWord(a);
    return line;
}

// Runs `line` with sh; gives what it printed (standard output only).
std::string RunShell(const std::string &line, int *exitCode) {
    FILE *p = ::popen((line + " </dev/null").c_str(), "r");
    if (p == nullptr) return {};
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = ::pclose(p);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Well-formed UTF-8: no stray, truncated, overlong or surrogate sequence.
bool IsUtf8(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// A folder of the test's own whose name no ANSI code page holds whole.
class WineUnicodeFolder : public WineLine {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("talonar-wine-Δοκιμή-測試-проба-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The folder as Wine names it.
    std::string WindowsPath(const std::string &name) const { return "Z:" + dir_.string() + "\\" + name; }

    fs::path dir_;
};

// A trace in that folder is written; a trace that cannot be opened there is
// told with its path in UTF-8, and nothing is sent.
TEST_F(WineUnicodeFolder, CommandLineTraceIntoTheFolder) {
    Start();
    struct Case {
        const char *name;
        int exit;
        int records;  // in the trace file; -1: no file
    };
    const Case cases[] = {
        {"trace.log", 0, 3},
        {"missing\\trace.log", 2, -1},
        {"com1.log", 2, -1},
    };
    std::size_t sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WindowsPath(c.name);
        int code = -1;
        const std::string out = RunShell(CliLine({"--json", "status", "--trace", path}) + " 2>&1", &code);
        EXPECT_EQ(code, c.exit) << out;
        EXPECT_TRUE(IsUtf8(out)) << out;
        if (c.exit != 0) {
            std::string named;  // the path as JSON writes it
            for (const char ch : path) named += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
            EXPECT_EQ(out.rfind("{\"error\": \"trace\", \"message\": \"Невозможно открыть файл протокола " + named + ": ",
                                0),
                      0u)
                << out;
            EXPECT_EQ(Sim().requests().size(), sent);
        } else {
            sent = Sim().requests().size();
        }
        const fs::path file = dir_ / c.name;
        if (c.records < 0) continue;
        std::ifstream in(file);
        int records = 0;
        for (std::string line; std::getline(in, line);) records += line.rfind("time ", 0) == 0;
        EXPECT_EQ(records, c.records);
    }
    // Only the one file was made.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Output redirected to a file is UTF-8 with the Russian texts, in text and
// in JSON, lines ending in CR LF as Windows' text files do.
TEST_F(WineUnicodeFolder, CommandLineOutputRedirectedToAFileIsUtf8) {
    Start();
    struct Case {
        std::vector<std::string> args;
        const char *line;  // one whole line of the file
    };
    const Case cases[] = {
        {{"--json", "status"},
         "{\"receipt\": \"fiscal\", \"accumulated\": \"85.95\", \"paid\": \"12.50\", \"unpaid\": \"73.45\", "
         "\"can_cancel\": false, \"cancel_command\": null, \"can_close\": true, \"advice\": "
         "\"Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !\"}\r\n"},
        {{"status"}, "Открыт фискальный чек. Аннулировать невозможно ! Только закрыть !\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.size());
        const fs::path file = dir_ / "out.txt";
        int code = -1;
        const std::string shown = RunShell(CliLine(c.args) + " >" + ShellWord(file.string()) + " 2>&1", &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(shown, "");
        const std::string text = ReadFile(file);
        EXPECT_TRUE(IsUtf8(text)) << text;
        EXPECT_TRUE(text.starts_with(c.line) || text.find(std::string("\n") + c.line) != std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << text;
    }
}

// An argument with letters outside the ANSI code page, one of them beyond
// UTF-16's first plane, comes back as it was given in the usage error.
TEST(WineCommandLine, ArgumentOutsideTheAnsiCodePageIsEchoedInUtf8) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // the whole output, carriage returns dropped
    };
    const Case cases[] = {
        {{"--Δ"}, "talonar-cli: неизвестный параметр \"--Δ\"\nСправка: talonar-cli --help\n"},
        {{"--json", "status", "--測試𝛥"}, "{\"error\": \"usage\", \"message\": \"неизвестный параметр \\\"--測試𝛥\\\"\"}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        int code = -1;
        const std::string out = RunShell(CliLine(c.args) + " 2>&1", &code);
        EXPECT_EQ(code, 2);
        EXPECT_EQ(WithoutCarriageReturns(out), c.expected);
    }
}

// The text as a console shows it, without the screen's control sequences
// and line breaks (the console wraps at its width).
std::string Screen(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
            continue;
        }
        if (text[i] != '\r' && text[i] != '\n') out += text[i];
    }
    return out;
}

// On a console the program writes characters, not bytes: the console's own
// code page (866 here) holds no UTF-8. Under a pseudo-terminal Wine gives
// the program a console; each stream redirected on its own still gets
// UTF-8 bytes.
TEST(WineCommandLine, ConsoleShowsTheTextWhole) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a pseudo-terminal";
    auto onTerminal = [](const std::string &line, int *code) {
        return RunShell(std::string(kRussianLocale) + "script -qec " + ShellWord(line) + " /dev/null", code);
    };
    int code = -1;
    const std::string page = onTerminal(std::string(kRussianLocale) + ShellWord(TALONAR_WINE_RUN) + " " +
                                            ShellWord(kPrefix) + " cmd.exe /c chcp",
                                        &code);
    // chcp tells the console's code page, 0 when there is no console.
    const std::size_t colon = page.rfind(':');
    if (colon == std::string::npos || std::atoi(page.c_str() + colon + 1) == 0)
        GTEST_SKIP() << "Wine gave no console under the pseudo-terminal: " << page;

    int helpCode = -1;
    const std::string help = WithoutCarriageReturns(RunShell(CliLine({"--help"}), &helpCode));
    ASSERT_EQ(helpCode, 0);
    ASSERT_GT(help.size(), 8192u);  // longer than one piece written to the console

    const fs::path file = fs::temp_directory_path() / ("talonar-wine-console-" + std::to_string(::getpid()));
    struct Case {
        std::vector<std::string> args;
        const char *redirect;   // for sh, to `file`
        std::string screen;     // as the console shows it
        std::string redirected; // in the file, carriage returns dropped
    };
    const std::string usage = "talonar-cli: неизвестный параметр \"--Δ\"\nСправка: talonar-cli --help\n";
    const Case cases[] = {
        {{"--help"}, "", Screen(help), ""},
        {{"--Δ"}, "", Screen(usage), ""},
        {{"--help"}, ">", "", help},
        {{"--Δ"}, "2>", "", usage},
        {{"--json", "--Δ"}, "2>", "{\"error\": \"usage\", \"message\": \"неизвестный параметр \\\"--Δ\\\"\"}", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.redirect) + " " + c.args.back());
        fs::remove(file);
        std::string line = CliLine(c.args);
        if (*c.redirect != '\0') line += std::string(" ") + c.redirect + ShellWord(file.string());
        const std::string shown = onTerminal(line, &code);
        EXPECT_EQ(code, 2 * (c.args.back() == "--Δ"));
        EXPECT_EQ(Screen(shown), c.screen);
        if (*c.redirect != '\0') {
            EXPECT_EQ(WithoutCarriageReturns(ReadFile(file)), c.redirected);
        }
    }
    fs::remove(file);
}

}  // namespace
}  // namespace talonar::wine
