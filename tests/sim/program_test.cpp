/*
 * Checks the simulator from outside, as a separate process. One-shot options go through
 * RunProgram, which gives the exit code and all printed text. Serving is tested through
 * testing::SimProgram: its Device() path is opened as a test::Line, request frames are written to
 * it, and the bytes read back are compared whole with frames from BuildAnswerFrame. Device() has
 * to be checked for emptiness before the line is opened, since an empty path means there is
 * nothing to talk to.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ports.h"
#include "core/ports_simulator.h"
#include "core/texts.h"
#include "line.h"
#include "sim/frames.h"
#include "sim_program.h"
#include "talonar/version.h"

namespace talonar::sim {
namespace {

// Runs the program with stdout and stderr into files; gives its exit code.
int RunProgram(const std::vector<std::string> &args, std::string *out = nullptr) {
    std::string cmd = TALONAR_SIM_PROGRAM;
    // The single quotes carry spaces and empty strings through the shell as one argument, so an
    // argument must not contain a single quote itself.
    for (const auto &a : args) cmd += " '" + a + "'";
    // Joins stderr to the one pipe popen reads, so error messages reach `out` as well.
    cmd += " 2>&1";
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    // pclose waits for the program to end. Reading to end of file first keeps a long output, such
    // as the help, from filling the pipe and blocking the program.
    int status = ::pclose(p);
    if (out) *out = text;
    // Exit codes lie in 0 to 255, so -1, used when the start fails or the exit was not a normal
    // one, cannot pass for an expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program's rate unless told otherwise: the window's default.
const speed_t kDefaultSpeed = test::SpeedCode(core::texts::Speeds()[core::texts::kDefaultSpeedItem].baud);

TEST(Program, HelpIsRussianAndExplainsEveryOption) {
    std::string out;
    EXPECT_EQ(RunProgram({"--help"}, &out), 0);
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(out.rfind("Использование: talonar-sim [ПАРАМЕТРЫ]\n", 0), 0u) << out;
    std::vector<std::string> options = {"--receipt", "--accumulated СУММА", "--paid СУММА", "--close-on-full-payment",
                                        "--speed БОД", "--record", "--for-command", "--times", "--skip",
                                        "--path-file", "--own-terminal", "--quiet", "--version"};
    // Taken from the fault table, so a fault added there has to appear in the help too. The line
    // start and the trailing space make the match exact: "--nak-after" does not count as "--nak".
    for (const FaultRow &row : Faults()) options.push_back(std::string("\n  ") + row.option + " ");
    for (const std::string &option : options) EXPECT_NE(out.find(option), std::string::npos) << option;
    EXPECT_NE(out.find("123.45, 123,45 или 100"), std::string::npos) << "amounts in rubles";
    EXPECT_NE(out.find("по умолчанию " + std::to_string(core::texts::Speeds()[core::texts::kDefaultSpeedItem].baud)),
              std::string::npos)
        << "the default speed";
}

TEST(Program, VersionIsTheProjectVersion) {
    std::string out;
    EXPECT_EQ(RunProgram({"--version"}, &out), 0);
    // An exact comparison of the merged output, so a stray warning on stderr would fail it too.
    EXPECT_EQ(out, "talonar-sim " TALONAR_VERSION "\n");
}

TEST(Program, BadOptionsExitTwoWithMessage) {
    // Unknown options, missing values and malformed values. "--for-command 53" is refused here on
    // its own, while the serving tests give it after a fault and it is accepted. Every row needs
    // at least one argument, because the trace reads args[0].
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--receipt", "open"},
        {"--receipt"},
        {"--paid", "12.505"},
        {"--paid", "-1"},
        {"--accumulated", "12.3.4"},
        {"--accumulated", "12 345"},
        {"--speed", "12345"},
        {"--speed", "fast"},
        {"--status", "00,02"},
        {"--split", "3"},
        {"--filler", "XY"},
        {"--late-etx", "-1"},
        {"--for-command", "53"},
        {"--nak", "--for-command", "abc"},
        {"--late-answer", "6s"},
        {"--nak-late-answer", "-1"},
        {"--keyed-payment", "-12.50"},
        {"--keyed-payment", "0"},
        {"--answer-data", std::string(213, 'A')},
        {"--answer-data"},
        {"--close-on-full-payment", "yes"},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        std::string out;
        // RunProgram returns only when the program ends, so a bad option that was accepted would
        // leave it serving and hang the test instead of failing it.
        EXPECT_EQ(RunProgram(args, &out), 2);
        EXPECT_NE(out.find("talonar-sim: "), std::string::npos);
    }
    // A bad amount is named, with why and what would do.
    std::string out;
    EXPECT_EQ(RunProgram({"--paid", "12.505"}, &out), 2);
    EXPECT_EQ(out,
              "talonar-sim: --paid «12.505»: долей копейки не бывает; нужны рубли с копейками, например 123.45, "
              "123,45 или 100\n(см. talonar-sim --help)\n");
}

// Amounts are read as the window reads them, in rubles with kopecks; the
// registrar answers them in kopecks.
TEST(Program, AmountsAreRublesWithKopecks) {
    // Typed amount and the kopecks expected back: "0.5" is 50, "100" is 10000, and the blanks
    // around " 7,00 " are dropped to give 700.
    const std::pair<const char *, const char *> cases[] = {
        {"123.45", "12345"}, {"123,45", "12345"}, {"100", "10000"}, {"0.5", "50"}, {"0", "0"}, {" 7,00 ", "700"}};
    const std::array<std::uint8_t, 6> plain{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    for (const auto &[typed, kopecks] : cases) {
        SCOPED_TRACE(typed);
        // The same amount goes to both options, so one reply checks the parsing of each. The
        // amounts are set at start, hence a new program for every case.
        testing::SimProgram program({"--receipt", "fiscal", "--accumulated", typed, "--paid", typed});
        ASSERT_FALSE(program.Device().empty()) << program.Errors();
        test::Line line(program.Device(), kDefaultSpeed);
        line.write(BuildRequestFrame(1, 76, "T"));
        EXPECT_EQ(line.read(), BuildAnswerFrame(1, 76, std::string("1,1,") + kopecks + "," + kopecks, plain));
    }
}

// The registrar answers at its one speed, the window's default unless
// --speed names another; at any other the link gets garbled bytes.
TEST(Program, AnswersAtItsSpeedOnly) {
    const std::array<std::uint8_t, 6> plain{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    const test::Bytes answer = BuildAnswerFrame(1, 76, "0,0,0,0", plain);
    struct Case {
        std::vector<std::string> args;
        speed_t right, wrong;
    };
    // The rows hold only while the window's default is neither 9600 nor 115200; otherwise `right`
    // and `wrong` would be the same rate.
    const Case cases[] = {{{}, kDefaultSpeed, B9600}, {{"--speed", "115200"}, B115200, kDefaultSpeed}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "default" : c.args[1]);
        testing::SimProgram program(c.args);
        ASSERT_FALSE(program.Device().empty()) << program.Errors();
        // The wrong rate goes first, so the exchange at the right one also shows that a garbled
        // request leaves the simulator able to answer.
        for (const speed_t speed : {c.wrong, c.right}) {
            test::Line line(program.Device(), speed);
            line.write(BuildRequestFrame(1, 76, "T"));
            const test::Bytes got = line.read();
            if (speed == c.right) {
                EXPECT_EQ(got, answer);
            } else {
                EXPECT_FALSE(got.empty());
                // Stronger than inequality: the true answer must not occur anywhere within the
                // garbled bytes.
                EXPECT_EQ(std::search(got.begin(), got.end(), answer.begin(), answer.end()), got.end());
            }
        }
    }
}

// While it serves, the simulator's device is where the window's port list
// looks (the user's state folder), described as the simulator; gone once it
// has ended.
TEST(Program, NamesItsDeviceForThePortListWhileItServes) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    // XDG_STATE_HOME is set before the program starts because a child takes its environment at
    // launch.
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("talonar-sim-state-" + std::to_string(::getpid()));
    std::filesystem::create_directories(state);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string folder = (state / "talonar").string();
    {
        testing::SimProgram program({"--quiet"});
        ASSERT_FALSE(program.Device().empty()) << program.Errors();
        const auto named = core::simulator_port::Published(folder);
        ASSERT_TRUE(named.has_value());
        EXPECT_EQ(named->path, program.Device());
        // Drops the five characters of "/dev/", so "/dev/pts/3" is named "pts/3".
        EXPECT_EQ(named->name, program.Device().substr(5));
        EXPECT_EQ(named->description, "симулятор talonar-sim");
        const auto present = core::PresentDevices();
        ASSERT_FALSE(present.empty());
        // Real ports of the machine may be listed too, so only the last place is checked, not the
        // count.
        EXPECT_EQ(present.back().path, program.Device());
        // Stopped explicitly, not by leaving the scope, so that the checks below see the state
        // after the program has ended.
        EXPECT_EQ(program.Stop(), 0);
        EXPECT_FALSE(core::simulator_port::Published(folder).has_value());
        // Looks at the file itself as well, so one left behind shows even if the lookup passes
        // over it.
        EXPECT_FALSE(std::filesystem::exists(folder + "/simulator"));
    }
    std::filesystem::remove_all(state);
}

TEST(Program, ServesUntilTerminated) {
    testing::SimProgram program(
        {"--receipt", "fiscal", "--accumulated", "85.95", "--paid", "12.50", "--nak", "--for-command", "57"});
    ASSERT_FALSE(program.Device().empty()) << program.Errors();
    {
        test::Line line(program.Device(), kDefaultSpeed);
        ASSERT_TRUE(line.ok());
        const std::array<std::uint8_t, 6> plain{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        line.write(BuildRequestFrame(1, 76, "T"));
        EXPECT_EQ(line.read(), BuildAnswerFrame(1, 76, "1,1,8595,1250", plain));
        line.write(BuildRequestFrame(2, 57, ""));
        // --for-command limits the fault to 57: the 76 request above is answered normally, and
        // this one gets the single byte 0x15 with no frame.
        EXPECT_EQ(line.read(), test::Bytes{0x15});
    }
    EXPECT_EQ(program.Stop(), 0) << "ends cleanly on SIGTERM";
}

TEST(Program, MuteAndForeignSeqCarryThePaymentOut) {
    // Each fault takes one payment; the read-backs in between show it was made.
    testing::SimProgram program({"--receipt", "fiscal", "--accumulated", "85.95", "--paid", "0", "--mute",
                                 "--for-command", "53", "--times", "1", "--foreign-seq", "--for-command", "53",
                                 "--times", "1"});
    ASSERT_FALSE(program.Device().empty()) << program.Errors();
    {
        test::Line line(program.Device(), kDefaultSpeed);
        ASSERT_TRUE(line.ok());
        const std::array<std::uint8_t, 6> plain{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        line.write(BuildRequestFrame(1, 53, "\tP10.00"));
        // Waits longer than the default 150 ms, so that a slow reply is not taken for silence.
        EXPECT_EQ(line.read(400), test::Bytes{}) << "mute: not a byte back";
        line.write(BuildRequestFrame(2, 76, "T"));
        EXPECT_EQ(line.read(), BuildAnswerFrame(2, 76, "1,1,8595,1000", plain));
        line.write(BuildRequestFrame(3, 53, "\tP20.00"));
        // The rest to pay counts the muted payment too: 8595 - 1000 - 2000 = 5595.
        EXPECT_EQ(line.read(), BuildAnswerFrame(4, 53, "D5595", plain)) << "foreign seq: SEQ 4, not 3";
        line.write(BuildRequestFrame(5, 76, "T"));
        EXPECT_EQ(line.read(), BuildAnswerFrame(5, 76, "1,1,8595,3000", plain));
    }
    EXPECT_EQ(program.Stop(), 0);
}

TEST(Program, NewFaultsAndCloseOnFullPaymentAreParsed) {
    using test::Bytes;
    const std::array<std::uint8_t, 6> plain{0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    // Differs from `plain` in the third byte only. It is expected for the 74 reply in the keyed
    // payment case; the 74 reply after the receipt has closed on full payment expects `plain`.
    const std::array<std::uint8_t, 6> fiscal{0x80, 0x80, 0x88, 0x80, 0x80, 0x80};
    struct Step {
        int command;      // 0: send nothing, only read on
        const char *data;
        Bytes want;
        int quietMs;      // read until this much silence
    };
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::vector<Step> steps;
    };
    auto answer = [&](int seq, int command, const std::string &data,
                      const std::array<std::uint8_t, 6> &status) { return BuildAnswerFrame(seq, command, data, status); };
    // The rest after ten rubles is 8595 - 1000 = 7595. The 0x15 follows the frame within the quiet
    // time, so a single read returns both.
    Bytes withNak = answer(1, 53, "D7595", plain);
    withNak.push_back(0x15);
    const std::vector<std::string> fiscal8595 = {"--receipt", "fiscal", "--accumulated", "85.95"};
    // Takes its list by value and puts the common receipt options in front, leaving fiscal8595
    // unchanged for the next case.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), fiscal8595.begin(), fiscal8595.end());
        return more;
    };
    // The delays of 700 ms fall between two reads: the first gives up after 300 ms of silence, and
    // the step with command 0 listens for up to 1000 ms more and catches the answer. After the
    // late answer the paid sum is 1000, not 2000, so the payment was made once. Thirty million
    // rubles are 3000000000 kopecks, above the signed 32-bit limit of 2147483647. With --skip 1
    // and --times 1 only the second of three 76 requests gets the substituted data.
    const Case cases[] = {
        {"nak after",
         with({"--nak-after", "--for-command", "53", "--times", "1"}),
         {{53, "\tP10.00", withNak, 150}, {76, "T", answer(2, 76, "1,1,8595,1000", plain), 150}}},
        {"late answer",
         with({"--late-answer", "700", "--for-command", "76", "--times", "1"}),
         {{76, "T", {}, 300}, {0, "", answer(1, 76, "1,1,8595,0", plain), 1000}}},
        {"nak, then the answer late",
         with({"--nak-late-answer", "700", "--for-command", "53", "--times", "1"}),
         {{53, "\tP10.00", {0x15}, 300},
          {0, "", answer(1, 53, "D7595", plain), 1000},
          {76, "T", answer(2, 76, "1,1,8595,1000", plain), 150},
          {53, "\tP10.00", answer(3, 53, "D6595", plain), 150}}},
        {"keyed payment beyond 32 bits",
         {"--receipt", "fiscal", "--accumulated", "30000000.00", "--keyed-payment", "30000000.00", "--for-command",
          "74"},
         {{74, "X", answer(1, 74, "0", fiscal), 150}, {76, "T", answer(2, 76, "1,1,3000000000,3000000000", plain), 150}}},
        {"answer data once",
         with({"--answer-data", "1,1", "--for-command", "76", "--skip", "1", "--times", "1"}),
         {{76, "T", answer(1, 76, "1,1,8595,0", plain), 150},
          {76, "T", answer(2, 76, "1,1", plain), 150},
          {76, "T", answer(3, 76, "1,1,8595,0", plain), 150}}},
        {"close on full payment",
         with({"--close-on-full-payment"}),
         {{53, "\tP85.95", answer(1, 53, "R0", plain), 150},
          {76, "T", answer(2, 76, "0,0,0,0", plain), 150},
          {74, "X", answer(3, 74, "0", plain), 150}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::SimProgram program(c.args);
        ASSERT_FALSE(program.Device().empty()) << program.Errors();
        // One line stays open through all steps of a case, so an answer that comes after one read
        // ends is still there for the next.
        test::Line line(program.Device(), kDefaultSpeed);
        ASSERT_TRUE(line.ok());
        int seq = 0;
        for (const auto &step : c.steps) {
            // SEQ advances only when something is sent, so a listening step keeps the number of
            // the request it waits on, and a failure there is reported under that number.
            if (step.command != 0) line.write(BuildRequestFrame(++seq, step.command, step.data));
            EXPECT_EQ(line.read(step.quietMs), step.want) << "step " << seq;
        }
    }
}

}  // namespace
}  // namespace talonar::sim
