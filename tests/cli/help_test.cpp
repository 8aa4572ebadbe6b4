// talonar-cli's help for one command, and the analysis text with no
// receipt open, from the program run as its user runs it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "run_cli.h"
#include "sim/simulator.h"

namespace talonar::cli::test {
namespace {

// Checks help and refusal texts by starting the program through Cli and comparing its exit status,
// stdout and stderr. SetUp names the simulator's device in TALONAR_COM1 before any run, because
// the started program inherits the environment. The tests of one command's help take the whole
// help as their reference: kBlocks tells which command's block is present, and BodyLines cuts out
// the lines that must also stand in the whole text. The last test runs commands against the
// simulator instead and compares complete outputs.
class CliHelpTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("TALONAR_COM1", sim.devicePath().c_str(), 1); }
    void TearDown() override { ::unsetenv("TALONAR_COM1"); }

    // gtest builds a new fixture for each test, so the requests seen here come from that test's
    // runs alone.
    sim::Simulator sim;
};

// How each command's block starts in the whole help.
const std::vector<std::pair<std::string, std::string>> kBlocks = {
    {"status", "  status       "}, {"cancel", "  cancel       "}, {"pay", "  pay          "},
    {"close", "  close        "},   {"find", "  find         "},
};

// The lines of a command's help between its usage and the pointer to the
// whole help.
std::vector<std::string> BodyLines(const std::string &help) {
    std::vector<std::string> lines;
    // The first and the last blank line bound the body. With no blank line, or a single one (start
    // equals end), the result is empty.
    const std::size_t start = help.find("\n\n");
    const std::size_t end = help.rfind("\n\n");
    if (start == std::string::npos || end <= start) return lines;
    // The bound takes in the newline at `end`, which closes the last body line, so `eol` is always
    // found. For "U\n\nA\nB\n\nP\n" start is 1 and end is 6: "A" is read at 3, "B" at 5, and at 7
    // the loop stops.
    for (std::size_t at = start + 2; at < end + 1;) {
        const std::size_t eol = help.find('\n', at);
        lines.push_back(help.substr(at, eol - at));
        at = eol + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string> &args) {
    std::string text;
    for (const std::string &a : args) text += (text.empty() ? "" : " ") + a;
    return text;
}

struct HelpCase {
    std::string command;
    // Fragments looked for anywhere in the output, in no set order.
    std::vector<std::string> wanted;  // what its help must tell
};

TEST_F(CliHelpTest, CommandHelpTellsThatCommandOnly) {
    // Fetched once as the reference for every case; without it the comparisons below mean nothing,
    // hence the ASSERT.
    const Outcome whole = Cli({"--help"});
    ASSERT_EQ(whole.exit, 0);
    const HelpCase cases[] = {
        {"status", {"76 \"T\", 107 \"F\", 74 \"X\""}},
        {"cancel", {"39", "57", "Результат не подтверждён"}},
        {"pay",
         {"[--type cash|cheque|credit|card]", "--amount СУММА", "--close", "Оплата не подтверждена!",
          "Результат не подтверждён", "12,5"}},
        {"close", {"(56)", "Результат не подтверждён"}},
        {"find", {"[-p ПОРТ | --ports СПИСОК]", "--speeds СПИСОК", "/dev/ttyUSB*"}},
    };
    for (const HelpCase &c : cases) {
        // The command may stand before the help option, after it, or behind a port option.
        for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
                 {c.command, "--help"}, {"--help", c.command}, {"-p", "COM1", c.command, "-h"}}) {
            SCOPED_TRACE(Joined(args));
            const Outcome run = Cli(args);
            EXPECT_EQ(run.exit, 0);
            EXPECT_EQ(run.err, "");
            const std::string usage = "Использование: talonar-cli [ПАРАМЕТРЫ] " + c.command;
            // rfind from position 0 can match only at the very start, so this is a prefix test.
            EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
            // The character after the name must end the word, or a longer name with the same
            // beginning would pass.
            EXPECT_TRUE(run.out[usage.size()] == ' ' || run.out[usage.size()] == '\n') << run.out;
            for (const std::string &part : c.wanted) EXPECT_NE(run.out.find(part), std::string::npos) << part;
            // An equality of two truths: the command's own block must be there and each other one
            // must not.
            for (const auto &[command, block] : kBlocks)
                EXPECT_EQ(run.out.find(block) != std::string::npos, command == c.command) << command;
            // Word for word as the whole help has it.
            const std::vector<std::string> body = BodyLines(run.out);
            // An empty body would let the loop below pass without checking a line.
            EXPECT_GT(body.size(), 1u) << run.out;
            // The newlines on both sides demand a whole line, so a shortened or differently
            // indented one fails.
            for (const std::string &line : body)
                EXPECT_NE(whole.out.find("\n" + line + "\n"), std::string::npos) << line;
            // Not the options, exit statuses and JSON of the whole text:
            // pointed to instead.
            for (const char *general : {"Коды завершения:", "JSON:", "  --version"})
                EXPECT_EQ(run.out.find(general), std::string::npos) << general;
            EXPECT_NE(run.out.find("talonar-cli --help\n"), std::string::npos);
        }
    }
    // Help is answered without a request to the device, even when -p names its port.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(CliHelpTest, WholeHelpWithoutACommand) {
    const Outcome whole = Cli({"--help"});
    EXPECT_EQ(whole.exit, 0);
    EXPECT_EQ(whole.out.rfind("Использование: talonar-cli [ПАРАМЕТРЫ] КОМАНДА", 0), 0u);
    for (const auto &[command, block] : kBlocks) EXPECT_NE(whole.out.find(block), std::string::npos) << command;
    for (const char *general : {"Коды завершения:", "JSON:", "Протокол (--trace"})
        EXPECT_NE(whole.out.find(general), std::string::npos) << general;
    // A command that is no command: the whole text still.
    EXPECT_EQ(Cli({"--help", "bogus"}).out, whole.out);
    EXPECT_EQ(Cli({"-h"}).out, whole.out);
}

TEST_F(CliHelpTest, CommandHelpAsJsonIsThatCommandsPart) {
    const Outcome run = Cli({"pay", "--help", "--json"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out.rfind("{\"help\": \"Использование: talonar-cli [ПАРАМЕТРЫ] pay ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("  find         "), std::string::npos);
    EXPECT_EQ(run.out.back(), '\n');
    // The first newline is also the last character, so the line breaks inside the help text must
    // come out escaped.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
}

// With no receipt open the indicator's text is the advice too: said once.
TEST_F(CliHelpTest, NoReceiptIsSaidOnce) {
    // Expected on stdout in all four cases; a refusal adds its reason on stderr and exits with 4,
    // while status exits with 0.
    const std::string analysis = "Нет открытых чеков\nАннулировать: нельзя\nОплатить и закрыть: нельзя\n";
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
    };
    const Case cases[] = {
        {{"status"}, 0, ""},
        {{"cancel"}, 4, "Отказ. Аннулировать невозможно: Нет открытых чеков\n"},
        {{"pay"}, 4, "Отказ. Оплата невозможна: Нет открытых чеков\n"},
        {{"close"}, 4, "Отказ. Закрыть невозможно: Нет открытых чеков\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Outcome run = Cli(c.args);
        EXPECT_EQ(run.exit, c.exit);
        // Compared whole, so a second telling of the same advice would fail.
        EXPECT_EQ(run.out, analysis);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
}  // namespace talonar::cli::test
