// talonar-sim: a registrar on a pseudo-terminal, for trying the utility and
// the link without the hardware.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "sim/registrar.h"
#include "sim/simulator.h"
#include "talonar/version.h"

using namespace talonar::sim;

namespace {

const char kHelp[] =
    "Usage: talonar-sim [OPTIONS]\n"
    "\n"
    "Plays a fiscal registrar on a pseudo-terminal. The first line printed is\n"
    "the device to use as the serial port, e.g. export TALONAR_COM1=/dev/pts/5\n"
    "Serves until interrupted (SIGINT or SIGTERM).\n"
    "\n"
    "Receipt on the registrar at start:\n"
    "  --receipt none|service|fiscal|refund   kind of open receipt (default none)\n"
    "  --accumulated KOPECKS                  amount accumulated on it (default 0)\n"
    "  --paid KOPECKS                         amount paid on it (default 0)\n"
    "  --close-on-full-payment                a payment (command 53) that brings\n"
    "                                         the paid amount up to the accumulated\n"
    "                                         one closes the fiscal or refund\n"
    "                                         receipt at once (a keyed payment too)\n"
    "\n"
    "Faults (tried in the order given; the first that matches a command applies):\n"
    "  --nak                    answer with a lone NAK (command not carried out)\n"
    "  --silent                 answer nothing (command not carried out)\n"
    "  --mute                   carry the command out but answer nothing, as if\n"
    "                           the answer were lost on the line\n"
    "  --bad-checksum           answer a frame whose checksum is wrong\n"
    "  --status B0,B1,B2,B3,B4,B5\n"
    "                           OR these hex bytes into the six status bytes of\n"
    "                           the answer (command not carried out)\n"
    "  --split PIECE:PAUSE_MS   send the answer in pieces of PIECE bytes with\n"
    "                           PAUSE_MS milliseconds between them\n"
    "  --filler HEXBYTES        send these bytes ahead of the answer (e.g. AA55)\n"
    "  --late-etx MS            send the answer without its final 0x03 and the\n"
    "                           0x03 MS milliseconds later\n"
    "  --garbage HEXBYTES       send these bytes instead of the answer\n"
    "  --stream MS              send 0x55 about every millisecond for MS\n"
    "                           milliseconds instead of the answer\n"
    "  --foreign-seq            carry the command out and answer a whole, correct\n"
    "                           frame with another SEQ (the request's plus one)\n"
    "  --nak-after              carry the command out, answer a whole, correct\n"
    "                           frame and a lone NAK a few milliseconds after it\n"
    "  --late-answer MS         carry the command out and send the whole answer\n"
    "                           MS milliseconds later\n"
    "  --nak-late-answer MS     carry the command out, answer a lone NAK at once\n"
    "                           and the whole answer MS milliseconds later\n"
    "  --keyed-payment KOPECKS  answer as usual, then add KOPECKS to the paid\n"
    "                           amount as if keyed on the registrar itself (only\n"
    "                           while a fiscal or refund receipt is open)\n"
    "  --answer-data TEXT       carry the command out and answer TEXT as the data\n"
    "                           text instead of the registrar's own\n"
    "  After a fault option:\n"
    "  --for-command N          the fault applies to command N only (default all)\n"
    "  --times N                the fault applies to N answers only (default all)\n"
    "  --skip N                 the fault lets the first N answers it would apply\n"
    "                           to pass untouched (default 0)\n"
    "\n"
    "Line:\n"
    "  --speed BAUD             answer only while the line is set to BAUD; at any\n"
    "                           other rate send garbage back, as a registrar at\n"
    "                           another speed would seem to\n"
    "  --record FILE            append every request (\"request\" and its bytes in\n"
    "                           hex) and every write to the line (\"reply\" and the\n"
    "                           bytes) to FILE\n"
    "\n"
    "Other:\n"
    "  --path-file FILE         write the device path to FILE once ready\n"
    "  --own-terminal           make the pseudo-terminal the controlling terminal\n"
    "                           of a session of the simulator's own; needed when\n"
    "                           Wine opens it as a COM port (Wine's server opens\n"
    "                           it without O_NOCTTY and would be hung up later)\n"
    "  --quiet                  no log line per request on stderr\n"
    "  --version                print the version and exit\n"
    "  --help                   this text\n";

// Fourteen digits of kopecks: far beyond any receipt.
constexpr long kMaxKopecks = 99999999999999L;

volatile std::sig_atomic_t gStop = 0;

[[noreturn]] void Usage(const std::string &message) {
    std::cerr << "talonar-sim: " << message << "\n(see talonar-sim --help)\n";
    std::exit(2);
}

std::optional<long> ParseLong(const std::string &text, long min, long max) {
    if (text.empty()) return std::nullopt;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return std::nullopt;
    return v;
}

std::optional<std::vector<std::uint8_t>> ParseHex(const std::string &text) {
    std::vector<std::uint8_t> out;
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ',' || c == ' ' || c == ':') {
            if (nibble >= 0) out.push_back(static_cast<std::uint8_t>(nibble));
            nibble = -1;
            continue;
        } else {
            return std::nullopt;
        }
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    if (nibble >= 0) out.push_back(static_cast<std::uint8_t>(nibble));
    if (out.empty()) return std::nullopt;
    return out;
}

void OnSignal(int) { gStop = 1; }

}  // namespace

int main(int argc, char **argv) {
    Options options;
    std::vector<FaultRule> faults;
    std::string pathFile;
    bool quiet = false;

    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) Usage("option " + a + " needs a value");
            return args[++i];
        };
        auto addFault = [&](FaultKind kind) -> FaultRule & {
            faults.push_back(FaultRule{});
            faults.back().kind = kind;
            return faults.back();
        };
        if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            return 0;
        } else if (a == "--version") {
            std::cout << "talonar-sim " TALONAR_VERSION "\n";
            return 0;
        } else if (a == "--receipt") {
            std::string v = value();
            auto r = ReceiptFromName(v);
            if (!r) Usage("unknown receipt \"" + v + "\" (none, service, fiscal or refund)");
            options.receipt = *r;
        } else if (a == "--accumulated" || a == "--paid") {
            std::string v = value();
            auto k = ParseLong(v, 0, kMaxKopecks);
            if (!k) Usage(a + " needs a number of kopecks, not \"" + v + "\"");
            (a == "--paid" ? options.paid : options.accumulated) = *k;
        } else if (a == "--close-on-full-payment") {
            options.closeOnFullPayment = true;
        } else if (a == "--nak") {
            addFault(FaultKind::Nak);
        } else if (a == "--silent") {
            addFault(FaultKind::Silence);
        } else if (a == "--mute") {
            addFault(FaultKind::Mute);
        } else if (a == "--foreign-seq") {
            addFault(FaultKind::ForeignSeq);
        } else if (a == "--nak-after") {
            addFault(FaultKind::NakAfter);
        } else if (a == "--keyed-payment") {
            std::string v = value();
            auto k = ParseLong(v, 1, kMaxKopecks);
            if (!k) Usage(a + " needs a positive number of kopecks, not \"" + v + "\"");
            addFault(FaultKind::Keyed).amount = *k;
        } else if (a == "--answer-data") {
            std::string v = value();
            if (v.size() > static_cast<std::size_t>(kMaxAnswerData))
                Usage(a + " takes at most " + std::to_string(kMaxAnswerData) + " characters, not " +
                      std::to_string(v.size()));
            addFault(FaultKind::AnswerData).data = v;
        } else if (a == "--bad-checksum") {
            addFault(FaultKind::BadChecksum);
        } else if (a == "--status") {
            std::string v = value();
            auto bytes = ParseHex(v);
            if (!bytes || bytes->size() != 6) Usage("--status needs six hex bytes B0,B1,B2,B3,B4,B5, not \"" + v + "\"");
            auto &f = addFault(FaultKind::StatusBits);
            std::copy(bytes->begin(), bytes->end(), f.status.begin());
        } else if (a == "--split") {
            std::string v = value();
            auto colon = v.find(':');
            auto piece = colon == std::string::npos ? std::nullopt : ParseLong(v.substr(0, colon), 1, 1000);
            auto pause = colon == std::string::npos ? std::nullopt : ParseLong(v.substr(colon + 1), 0, 600000);
            if (!piece || !pause) Usage("--split needs PIECE:PAUSE_MS, e.g. 3:50, not \"" + v + "\"");
            auto &f = addFault(FaultKind::Split);
            f.pieceSize = static_cast<int>(*piece);
            f.pauseMs = static_cast<int>(*pause);
        } else if (a == "--filler" || a == "--garbage") {
            std::string v = value();
            auto bytes = ParseHex(v);
            if (!bytes) Usage(a + " needs hex bytes, e.g. AA55, not \"" + v + "\"");
            addFault(a == "--filler" ? FaultKind::Filler : FaultKind::Garbage).bytes = *bytes;
        } else if (a == "--late-etx" || a == "--stream" || a == "--late-answer" || a == "--nak-late-answer") {
            std::string v = value();
            auto ms = ParseLong(v, 0, 600000);
            if (!ms) Usage(a + " needs milliseconds, not \"" + v + "\"");
            const FaultKind kind = a == "--late-etx"      ? FaultKind::LateEtx
                                   : a == "--stream"      ? FaultKind::Stream
                                   : a == "--late-answer" ? FaultKind::LateAnswer
                                                          : FaultKind::NakThenLate;
            addFault(kind).pauseMs = static_cast<int>(*ms);
        } else if (a == "--skip") {
            std::string v = value();
            if (faults.empty()) Usage(a + " must follow a fault option");
            auto n = ParseLong(v, 1, 1000000);
            if (!n) Usage("--skip needs a positive count, not \"" + v + "\"");
            faults.back().skip = static_cast<int>(*n);
        } else if (a == "--for-command" || a == "--times") {
            std::string v = value();
            if (faults.empty()) Usage(a + " must follow a fault option");
            if (a == "--for-command") {
                auto n = ParseLong(v, 1, 255);
                if (!n) Usage("--for-command needs a command code, not \"" + v + "\"");
                faults.back().command = static_cast<int>(*n);
            } else {
                auto n = ParseLong(v, 1, 1000000);
                if (!n) Usage("--times needs a positive count, not \"" + v + "\"");
                faults.back().times = static_cast<int>(*n);
            }
        } else if (a == "--speed") {
            std::string v = value();
            auto baud = ParseLong(v, 1, 4000000);
            if (!baud) Usage("--speed needs a baud rate, e.g. 9600, not \"" + v + "\"");
            options.onlySpeed = static_cast<std::uint32_t>(*baud);
        } else if (a == "--record") {
            options.recordPath = value();
        } else if (a == "--path-file") {
            pathFile = value();
        } else if (a == "--own-terminal") {
            options.ownTerminal = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            Usage("unknown option \"" + a + "\"");
        }
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // Block them so only the wait below sees them, not the serving thread.
    sigset_t block, old;
    ::sigemptyset(&block);
    ::sigaddset(&block, SIGINT);
    ::sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);

    try {
        Simulator sim(options);
        for (const auto &f : faults) sim.addFault(f);
        if (!quiet) sim.setLogger([](const std::string &line) { std::cerr << line << std::endl; });

        std::cout << sim.devicePath() << "\n"
                  << "export TALONAR_COM1=" << sim.devicePath() << std::endl;
        if (!pathFile.empty()) {
            std::string tmp = pathFile + ".tmp";
            std::ofstream out(tmp);
            out << sim.devicePath() << "\n";
            out.close();
            if (!out || std::rename(tmp.c_str(), pathFile.c_str()) != 0) {
                std::cerr << "talonar-sim: cannot write " << pathFile << ": " << std::strerror(errno) << "\n";
                return 1;
            }
        }
        if (!quiet)
            std::cerr << "talonar-sim: serving on " << sim.devicePath() << ", receipt "
                      << ReceiptName(options.receipt) << ", accumulated " << options.accumulated
                      << ", paid " << options.paid
                      << (options.closeOnFullPayment ? ", closes on full payment" : "") << std::endl;
        while (!gStop) ::sigsuspend(&old);
    } catch (const std::exception &e) {
        std::cerr << "talonar-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
