// talonar-cli against the simulator: every command and outcome, the exit
// statuses, the bytes on the wire, and the one JSON object.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "link/command_codes.h"
#include "run_cli.h"
#include "sim/simulator.h"
#include "talonar/version.h"
#include "tests/support/verdict_cases.h"

namespace talonar::cli::test {
namespace {

using sim::FaultKind;
using sim::FaultRule;
using sim::Receipt;

// Builds the expected text by joining strings, so the order of the members and the spacing are
// part of what the tests compare. Nothing is escaped: a text holding a quote would break the
// object. cancelCommand counts only when canCancel is true, otherwise the member is null, which is
// why callers pass 0 there.
std::string StatusJson(const char *receipt, const char *accumulated, const char *paid, const char *unpaid,
                       bool canCancel, int cancelCommand, bool canClose, const char *advice) {
    // A null pointer stands for an amount that does not apply and becomes a bare null, while
    // "1.00" comes out with its quotes. A receipt with zero paid therefore has to pass "0.00" and
    // not a null pointer.
    auto amount = [](const char *a) { return a ? "\"" + std::string(a) + "\"" : std::string("null"); };
    return std::string("{\"receipt\": \"") + receipt + "\", \"accumulated\": " + amount(accumulated) +
           ", \"paid\": " + amount(paid) + ", \"unpaid\": " + amount(unpaid) +
           ", \"can_cancel\": " + (canCancel ? "true" : "false") +
           ", \"cancel_command\": " + (canCancel ? std::to_string(cancelCommand) : "null") +
           ", \"can_close\": " + (canClose ? "true" : "false") + ", \"advice\": \"" + advice + "\"}";
}

// The status JSON of a row of the shared table.
std::string StatusJson(const testing::VerdictCase &c) {
    // Goes through the overload above, so rows of the table and states written out by hand in the
    // tests get the same layout.
    return StatusJson(c.kindName, c.accumulatedText, c.paidText, c.unpaidText, c.canCancel, c.cancelWith,
                      c.canClose, c.advice);
}

// The advice texts, from the shared table.
const char *const kNone = testing::VerdictCaseNamed("none").advice;
// These are pointers taken from the table's rows at start-up, so the texts have to live as long as
// the program. Reading them from the table means a change of wording there needs no change in this
// file.
const char *const kService = testing::VerdictCaseNamed("service").advice;
const char *const kFiscalUnpaid = testing::VerdictCaseNamed("fiscal unpaid").advice;
const char *const kFiscalPaid = testing::VerdictCaseNamed("fiscal paid").advice;
const char *const kRefundUnpaid = testing::VerdictCaseNamed("refund unpaid").advice;
const char *const kRefundPaid = testing::VerdictCaseNamed("refund paid").advice;

// GoogleTest makes a new fixture object for each TEST_F, so each test has its own simulator and
// device. The program under test finds them through the environment: TALONAR_COM1 names the line
// and XDG_STATE_HOME the place of the journal.
class CliTest : public ::testing::Test {
protected:
    // The simulator is a member and is built before SetUp runs, so its device path is already
    // known when the variable is set.
    void SetUp() override {
        ::setenv("TALONAR_COM1", sim.devicePath().c_str(), 1);
        // Makes the first journal directory. Tests that run the program once rely on it; those
        // with a table take a new one for each case.
        FreshJournal();
    }
    // The variable is removed because the device goes away with the fixture; a later test would
    // otherwise inherit the name of a line that no longer exists.
    void TearDown() override {
        ::unsetenv("TALONAR_COM1");
        // Runs after a failed test too, so the directories of cases that stopped early are removed
        // as well.
        for (const std::string &dir : stateDirs_) std::filesystem::remove_all(dir);
    }

    // A case of a table: the receipt, no faults, no requests yet, and a
    // journal of its own.
    void NewCase(sim::Receipt receipt, long accumulated, long paid) {
        // Comes before anything is started: a payment left without an outcome by the case before
        // would be reported in this case's output and spoil an exact comparison.
        FreshJournal();
        // Sets the model directly, without traffic on the line, so whatever the case before did to
        // the receipt has no effect here.
        sim.setReceipt(receipt, accumulated, paid);
        // A rule whose skip count was not used up stays in the list and would strike in the wrong
        // case. Faults for a case must therefore be added after NewCase.
        sim.clearFaults();
        // Sent() and waitForRequests() both work on the recorded list, so the counts a case
        // expects start from zero here.
        sim.clearRequests();
    }

    // The programs started from now on keep a journal of their own: what
    // an earlier case left pending is not told in this one's output.
    void FreshJournal() {
        // The six X characters are a template that mkdtemp overwrites in place, which is why the
        // string must be writable. After the call dir holds the real name.
        std::string dir = (std::filesystem::temp_directory_path() / "talonar-cli-test-XXXXXX").string();
        // On failure this returns from FreshJournal alone, not from the test that called it. It
        // stands before the push, so TearDown is not handed a directory that was never made.
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        stateDirs_.push_back(dir);
        ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    }
    // A list and not one name, because a test with a table makes a new directory for each of its
    // cases.
    std::vector<std::string> stateDirs_;

    // Command codes and data texts the simulator received, in order.
    std::vector<std::pair<int, std::string>> Sent() const {
        // Keeps just the code and the data text, as the sequence number is of no interest to the
        // tests. The valid flag is not looked at, so a damaged request would show up in the list
        // as well.
        std::vector<std::pair<int, std::string>> sent;
        for (const sim::Request &r : sim.requests()) sent.emplace_back(r.command, r.data);
        return sent;
    }
    // A fault for the next answer to `command` after `skip` of them.
    static FaultRule Once(FaultKind kind, int command, int skip = 0) {
        // With times at 1 the rule is spent after one strike and a read-back with the same command
        // can succeed. For example, Once(Silence, 76, 1) lets the totals of the analysis through
        // and silences the ones read just before the payment.
        FaultRule rule;
        rule.kind = kind;
        rule.command = command;
        rule.times = 1;
        rule.skip = skip;
        return rule;
    }
    // Adds the rule to the simulator at once and leaves times and skip at their defaults, while
    // Once() hands back a rule that the caller can still change and has to add. Left out, the
    // status bytes are zero.
    void Fault(FaultKind kind, int command, std::array<std::uint8_t, 6> status = {}) {
        FaultRule rule;
        rule.kind = kind;
        rule.command = command;
        rule.status = status;
        sim.addFault(rule);
    }

    // What a registrar error adds when the line failed: the port, its
    // device and speed, and what to check. An answer lost after the port
    // answered other commands: no search, the receipt's state first.
    enum class LineFault { NoAnswer, StoppedAnswering, Garbled, Nak };
    // The speed in the text is fixed, so these lines fit runs without -s. The advice for
    // StoppedAnswering names the status command and leaves out the search, a difference the
    // payment test checks for.
    std::string HintLine(LineFault fault) const {
        const char *what = fault == LineFault::NoAnswer
                               ? "регистратор не ответил. Проверьте кабель, питание регистратора и выбранный порт; "
                                 "порт и скорость найдёт talonar-cli find"
                           : fault == LineFault::StoppedAnswering
                               ? "регистратор перестал отвечать, хотя на этом порту уже отвечал. Проверьте кабель и "
                                 "питание регистратора, затем, прежде чем делать что-либо ещё, посмотрите состояние "
                                 "чека: talonar-cli status"
                           : fault == LineFault::Garbled
                               ? "ответ искажён: вероятно, регистратор настроен на другую скорость или это другое "
                                 "устройство; проверьте talonar-cli find"
                               : "регистратор не принял команду: проверьте скорость (talonar-cli find) и кабель";
        return "COM1 (" + sim.devicePath() + "), 19200 бод: " + what;
    }
    // The same as the JSON's members.
    std::string Hint(LineFault fault) const {
        // Begins with a comma, because it is appended to an object that already has members; the
        // caller adds the closing brace. The hint member repeats the whole text line, port and
        // speed included.
        return ", \"port\": \"COM1\", \"device\": \"" + sim.devicePath() + "\", \"speed\": 19200, \"hint\": \"" +
               HintLine(fault) + "\"";
    }

    // The member has the same name as the namespace. A name in front of :: is looked up among
    // namespaces and types, so sim::Request still means the namespace while sim.requests() means
    // this object.
    sim::Simulator sim;
};

using Requests = std::vector<std::pair<int, std::string>>;
// The reads that status, cancel, pay and close all begin with: 76, 107, 74. Their order matters,
// since Sent() is compared element by element and the skip counts of the faults are worked out
// from it.
const Requests kAnalysis = {{link::CodeTransactionStatus, "T"}, {link::CodeItemInfo, "F"},
                            {link::CodeRegistrarStatus, "X"}};
// The totals: read just before a payment, and after it.
const std::pair<int, std::string> kTotals{link::CodeTransactionStatus, "T"};

// Takes the first list by value and appends to that copy, so the shared kAnalysis stays as it is
// and calls can be nested to spell out a longer exchange.
Requests Then(Requests first, const Requests &more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// json is the expected object without the line end, which the test adds when it compares.
struct StatusCase {
    const char *name;
    Receipt receipt;
    long accumulated, paid;
    std::string json;
};

// The rows of the shared table are checked through the program, and one more row is added by hand:
// 100 accumulated and 250 paid give 100 - 250 = -150 kopecks, printed as "-1.50".
TEST_F(CliTest, StatusReportsTheWindowsDecision) {
    std::vector<StatusCase> cases;
    for (const testing::VerdictCase &c : testing::kVerdictCases) {
        cases.push_back({c.name, c.receipt, c.accumulated, c.paid, StatusJson(c)});
    }
    // Overpaid: the unpaid amount keeps its sign.
    cases.push_back({"overpaid", Receipt::Fiscal, 100, 250,
                     StatusJson("fiscal", "1.00", "2.50", "-1.50", false, 0, true, kFiscalPaid)});
    // One simulator serves all the rows, so the journal, the receipt and the request list are set
    // anew each time. No faults are added in this test, so there are none to clear.
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        FreshJournal();
        sim.setReceipt(c.receipt, c.accumulated, c.paid);
        sim.clearRequests();
        const Outcome run = Cli({"status", "--json"});
        EXPECT_EQ(run.exit, 0);
        EXPECT_EQ(run.out, c.json + "\n");
        EXPECT_EQ(run.err, "");
        // Shows that a status command sends the three reads and nothing that could change the
        // receipt.
        EXPECT_EQ(Sent(), kAnalysis);
    }
}

// Checks the plain text form with options given ahead of the command. 12345 - 5000 = 7345 kopecks
// gives the 73.45 in the text, and the amount already paid is what rules out the cancellation.
TEST_F(CliTest, StatusTextUsesTheWindowsTexts) {
    sim.setReceipt(Receipt::Refund, 12345, 5000);
    // The simulator's onlySpeed is 0 here, so it answers at 9600 as it would at any other rate;
    // the run shows that the option is accepted, not that the line was switched.
    const Outcome run = Cli({"-p", "COM1", "-s", "9600", "status"});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.out,
              "Открыт возвратный чек\n"
              "Накоплено по чеку: 123.45\n"
              "Оплачено по чеку: 50.00\n"
              "Неоплаченная сумма: 73.45\n"
              "Аннулировать: нельзя\n"
              "Оплатить и закрыть: можно\n" +
                  std::string(kRefundPaid) + "\n");
}

// One run of the program: the receipt it finds, the arguments without --json, the exit status, and
// everything that may go out on the line, in order.
struct CommandCase {
    const char *name;
    Receipt receipt;
    long accumulated, paid;
    std::vector<std::string> args;
    int exit;
    Requests sent;
    std::string json;  // the whole output line
};

// Exit status 0 goes with a command carried out and 4 with one the receipt's state does not allow.
// In the refused rows just the analysis was sent, so the refusal was decided before any command
// that changes the receipt.
TEST_F(CliTest, CancelPayAndCloseAsTheAnalysisAllows) {
    // The four states the rows share. Five kopecks paid are enough to turn a receipt that command
    // 57 can cancel into one that can just be paid and closed; a service receipt is ended with 39
    // instead.
    const std::string fiscalUnpaid = StatusJson("fiscal", "123.45", "0.00", "123.45", true, 57, true, kFiscalUnpaid);
    const std::string fiscalPaid = StatusJson("fiscal", "123.45", "0.05", "123.40", false, 0, true, kFiscalPaid);
    const std::string service = StatusJson("service", nullptr, nullptr, nullptr, true, 39, false, kService);
    const std::string none = StatusJson("none", nullptr, nullptr, nullptr, false, 0, false, kNone);
    // The status object shows the receipt as the analysis found it, before the command took
    // effect. With 12345 accumulated and 5 paid, a payment without an amount sends 123.40 while
    // status still says paid 0.05. In the credit row 12.5 goes out as 12.50 and leaves 123.45 -
    // 12.50 = 110.95. The letters in the data of command 53 are P for cash, N for credit and D for
    // card.
    const CommandCase cases[] = {
        {"cancel service", Receipt::Service, 0, 0, {"cancel"}, 0,
         Then(kAnalysis, {{link::CodeCloseNonFiscalReceipt, ""}}),
         "{\"status\": " + service + ", \"sent\": 39, \"message\": \"Успешно !\"}"},
        {"cancel fiscal", Receipt::Fiscal, 12345, 0, {"cancel"}, 0, Then(kAnalysis, {{link::CodeCancelReceipt, ""}}),
         "{\"status\": " + fiscalUnpaid + ", \"sent\": 57, \"message\": \"Успешно аннулирован!\"}"},
        {"cancel paid", Receipt::Fiscal, 12345, 5, {"cancel"}, 4, kAnalysis,
         "{\"error\": \"refused\", \"message\": \"Аннулировать невозможно: " + std::string(kFiscalPaid) +
             "\", \"status\": " + fiscalPaid + "}"},
        {"cancel none", Receipt::None, 0, 0, {"cancel"}, 4, kAnalysis,
         "{\"error\": \"refused\", \"message\": \"Аннулировать невозможно: " + std::string(kNone) +
             "\", \"status\": " + none + "}"},
        {"pay credit", Receipt::Fiscal, 12345, 0, {"pay", "--type", "credit", "--amount", "12.5"}, 0,
         Then(kAnalysis, {kTotals, {link::CodeReceiptTotal, "\tN12.50"}, kTotals}),
         "{\"status\": " + fiscalUnpaid +
             ", \"payment\": {\"type\": \"credit\", \"letter\": \"N\", \"amount\": \"12.50\"}, \"unpaid\": "
             "\"110.95\", \"closed\": false, \"message\": \"Оплата проведена!\"}"},
        {"pay the rest and close", Receipt::Fiscal, 12345, 5, {"--close", "pay"}, 0,
         Then(kAnalysis, {kTotals, {link::CodeReceiptTotal, "\tP123.40"}, kTotals, {link::CodeCloseFiscalReceipt, ""}}),
         "{\"status\": " + fiscalPaid +
             ", \"payment\": {\"type\": \"cash\", \"letter\": \"P\", \"amount\": \"123.40\"}, \"unpaid\": "
             "\"0.00\", \"closed\": true, \"message\": \"Оплата проведена, чек закрыт!\"}"},
        {"pay by card", Receipt::Refund, 7, 0, {"pay", "--amount=0.07", "--type=card"}, 0,
         Then(kAnalysis, {kTotals, {link::CodeReceiptTotal, "\tD0.07"}, kTotals}),
         "{\"status\": " + StatusJson("refund", "0.07", "0.00", "0.07", true, 57, true, kRefundUnpaid) +
             ", \"payment\": {\"type\": \"card\", \"letter\": \"D\", \"amount\": \"0.07\"}, \"unpaid\": "
             "\"0.00\", \"closed\": false, \"message\": \"Оплата проведена!\"}"},
        {"pay service", Receipt::Service, 0, 0, {"pay", "--type", "cheque"}, 4, kAnalysis,
         "{\"error\": \"refused\", \"message\": \"Оплата невозможна: " + std::string(kService) +
             "\", \"status\": " + service + "}"},
        {"close paid", Receipt::Fiscal, 500, 500, {"close"}, 0, Then(kAnalysis, {{link::CodeCloseFiscalReceipt, ""}}),
         "{\"status\": " + StatusJson("fiscal", "5.00", "5.00", "0.00", false, 0, true, kFiscalPaid) +
             ", \"closed\": true, \"message\": \"Чек закрыт\"}"},
        {"close none", Receipt::None, 0, 0, {"close"}, 4, kAnalysis,
         "{\"error\": \"refused\", \"message\": \"Закрыть невозможно: " + std::string(kNone) +
             "\", \"status\": " + none + "}"},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.name);
        FreshJournal();
        // Needed for each row, since the successful ones close, cancel or pay the receipt they
        // were given.
        sim.setReceipt(c.receipt, c.accumulated, c.paid);
        sim.clearRequests();
        // The table is const, so the arguments are copied before --json is added at the end, after
        // the command and its own options.
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Outcome run = Cli(args);
        EXPECT_EQ(run.exit, c.exit);
        // An exact comparison of the whole exchange: a command too many is a failure just as a
        // missing one is.
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(run.out, c.json + "\n");
        EXPECT_EQ(run.err, "");
    }
}

// Covers a fault in the analysis, one at the payment and one at the cancellation. In each the
// exchange stops at the failure, except that a cancellation answered with NAK is followed by one
// read of the status.
TEST_F(CliTest, RegistrarFailureStopsAtTheFailedCommand) {
    struct Case {
        const char *name;
        FaultKind kind;
        int command;
        std::array<std::uint8_t, 6> status;
        std::vector<std::string> args;
        Requests sent;
        std::string json;
    };
    // The hint with port and speed appears where the line itself failed: a NAK or a bad checksum.
    // Where a whole answer came but reported a refusal or a contradiction, there is none. In the
    // refused cancellation the second 74 in completed is the status read back after the NAK.
    const Case cases[] = {
        {"nak on 107", FaultKind::Nak, link::CodeItemInfo, {}, {"status"},
         Requests(kAnalysis.begin(), kAnalysis.begin() + 2),
         "{\"error\": \"registrar\", \"message\": \"Ошибка приема команды\", \"command\": 107, \"command_name\": "
         "\"Программирование артикулов и получение информации о них\", \"flags\": 33554432, \"completed\": [76]" +
             Hint(LineFault::Nak) + "}"},
        {"checksum on 76", FaultKind::BadChecksum, link::CodeTransactionStatus, {}, {"cancel"},
         Requests(kAnalysis.begin(), kAnalysis.begin() + 1),
         "{\"error\": \"registrar\", \"message\": \"Ошибка протокола\", \"command\": 76, \"command_name\": "
         "\"Состояние фискальной транзакции\", \"flags\": 16777216, \"completed\": []" +
             Hint(LineFault::Garbled) + "}"},
        {"payment not allowed", FaultKind::StatusBits, link::CodeReceiptTotal, {0, 0x02, 0, 0, 0, 0},
         {"pay", "--close"}, Then(kAnalysis, {kTotals, {link::CodeReceiptTotal, "\tP123.45"}}),
         "{\"status\": " + StatusJson("fiscal", "123.45", "0.00", "123.45", true, 57, true, kFiscalUnpaid) +
             ", \"payment\": {\"type\": \"cash\", \"letter\": \"P\", \"amount\": \"123.45\"}, \"error\": "
             "\"registrar\", \"message\": \"Команда не разрешена\", \"command\": 53, \"command_name\": \"Общая "
             "сумма чека (Total)\", \"flags\": 32, \"advice\": \"Ошибка оплаты. Можете попробовать ещё раз.\", "
             "\"completed\": [76, 107, 74, 76]}"},
        // A NAK may be noise before a late answer: the status is read back.
        {"cancel refused", FaultKind::Nak, link::CodeCancelReceipt, {}, {"cancel"},
         Then(kAnalysis, {{link::CodeCancelReceipt, ""}, {link::CodeRegistrarStatus, "X"}}),
         "{\"status\": " + StatusJson("fiscal", "123.45", "0.00", "123.45", true, 57, true, kFiscalUnpaid) +
             ", \"error\": \"registrar\", \"message\": \"Ошибка приема команды\", \"command\": 57, "
             "\"command_name\": \"Аннулировать чек\", \"flags\": 33554432, \"advice\": \"Чек невозможно "
             "аннулировать! Только закрыть\", \"completed\": [76, 107, 74, 74]" +
             Hint(LineFault::Nak) + "}"},
        // Service and fiscal bits at once: a fault, not a guess.
        {"two receipts", FaultKind::StatusBits, link::CodeRegistrarStatus, {0, 0, 0x20, 0, 0, 0}, {"cancel"},
         kAnalysis,
         "{\"error\": \"registrar\", \"message\": \"Регистратор сообщает об открытых нефискальном и фискальном "
         "чеках сразу. Определите состояние чека ещё раз. Если повторится, обратитесь в сервис.\", \"command\": 74, \"command_name\": \"Получить состояние регистратора\", \"flags\": "
         "3072, \"completed\": [76, 107, 74]}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an unpaid fiscal receipt of 123.45, which both cancel and pay
        // accept. That way the fault ends the run and not a refusal by the program.
        NewCase(Receipt::Fiscal, 12345, 0);
        Fault(c.kind, c.command, c.status);
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Outcome run = Cli(args);
        // 1 is the exit status for a failure on the registrar's side, whichever command it struck;
        // 4 is kept for what the receipt's state forbids.
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(run.out, c.json + "\n");
    }
}

// The payment reads the totals just before it goes out; a lost answer is
// read back before anything is said, and only a whole read-back of the same
// receipt decides: the exit status and the JSON tell what it showed.
TEST_F(CliTest, PaymentOutcomes) {
    // A short form of FaultRule, its members ordered so that a row can leave out the last ones.
    // For command 76 skip picks the read: 0 is the one in the analysis, 1 the reference just
    // before the payment, 2 the first read after it.
    struct Rule {
        FaultKind kind;
        int command;
        int skip;
        std::vector<std::uint8_t> bytes;
        std::string data = {};
        long amount = 0;
        int pauseMs = 0;
    };
    struct Case {
        const char *name;
        std::vector<Rule> faults;
        int exit;
        Requests sent;
        // Starts after the status object and the comma behind it. The status part is the same in
        // all rows and is added in the comparison.
        std::string tail;  // the JSON after the status object
    };
    // pay is the reference read followed by the payment itself; totals is one more read of the
    // same command, appended once or twice depending on how the payment ended.
    const Requests pay = {kTotals, {link::CodeReceiptTotal, "\tP10.00"}}, totals = {kTotals};
    // Left without its closing brace, so that a row can add answer_lost and outcome to the payment
    // object before closing it.
    const std::string payment = "\"payment\": {\"type\": \"cash\", \"letter\": \"P\", \"amount\": \"10.00\"";
    // 100.00 owed less the 10.00 paid leaves 90.00. The same ending serves answered and confirmed
    // payments, so a lost answer that was settled reads like a normal success apart from the
    // payment object.
    const std::string paid = ", \"unpaid\": \"90.00\", \"closed\": false, \"message\": \"Оплата проведена!\"}";
    // Stops right after the advice key, because the advice depends on the outcome. The flags value
    // is 0x04000000 in decimal, the one the text form prints for a timeout.
    const std::string lost = "\"error\": \"registrar\", \"message\": \"Таймаут\", \"command\": 53, \"command_name\": "
                             "\"Общая сумма чека (Total)\", \"flags\": 67108864, \"advice\": ";
    // `completed`: the commands answered, the read-back among them when it was.
    auto unknown = [&](const char *completed) {
        // The list of completed commands is a parameter because the read-back may have been
        // answered with something unusable, and then a further 76 is listed, or not have been
        // answered at all. The amount paid before is given so that the user can compare it with
        // the registrar.
        return payment + ", \"answer_lost\": true, \"outcome\": \"unknown\"}, " + lost +
               "\"Оплата не подтверждена! Проверьте оплаченную сумму на регистраторе, прежде чем платить ещё раз.\", "
               "\"completed\": [" + completed + "]" + Hint(LineFault::StoppedAnswering) +
               ", \"paid_before\": \"0.00\"}";
    };
    const int k53 = link::CodeReceiptTotal, k76 = link::CodeTransactionStatus;
    // With Mute the registrar carries the payment out and the answer is lost; with Silence it does
    // not carry it out. A confirmed payment has two reads of the totals behind it, one to settle
    // the lost answer and one as after an answered payment, while not_paid and unknown end after
    // the first. In the stale row 10.00 is keyed after the first read: the reference is 10.00, the
    // read-back is 10.00, so nothing was added. Measured against the analysis's 0.00 it would have
    // looked paid.
    const Case cases[] = {
        {"answered", {}, 0, Then(Then(kAnalysis, pay), totals), payment + "}" + paid},
        // A stray NAK ahead of the whole answer, or after it, is line noise.
        {"nak before the answer", {{FaultKind::Filler, k53, 0, {0x15}}}, 0, Then(Then(kAnalysis, pay), totals),
         payment + "}" + paid},
        {"nak after the answer", {{FaultKind::NakAfter, k53, 0, {}}}, 0, Then(Then(kAnalysis, pay), totals),
         payment + "}" + paid},
        {"answer lost, paid", {{FaultKind::Mute, k53, 0, {}}}, 0, Then(Then(Then(kAnalysis, pay), totals), totals),
         payment + ", \"answer_lost\": true, \"outcome\": \"confirmed\"}" + paid},
        {"answer lost, not paid", {{FaultKind::Silence, k53, 0, {}}}, 1, Then(Then(kAnalysis, pay), totals),
         payment + ", \"answer_lost\": true, \"outcome\": \"not_paid\"}, " + lost +
             "\"Ошибка оплаты. Можете попробовать ещё раз.\", \"completed\": [76, 107, 74, 76, 76]" +
             Hint(LineFault::StoppedAnswering) + "}"},
        {"answer lost, read-back lost", {{FaultKind::Mute, k53, 0, {}}, {FaultKind::Silence, k76, 2, {}}}, 1,
         Then(Then(kAnalysis, pay), totals), unknown("76, 107, 74, 76")},
        {"answer lost, read-back without the paid field",
         {{FaultKind::Mute, k53, 0, {}}, {FaultKind::AnswerData, k76, 2, {}, "1,1"}}, 1,
         Then(Then(kAnalysis, pay), totals), unknown("76, 107, 74, 76, 76")},
        {"answer lost, read-back of a receipt no longer open",
         {{FaultKind::Mute, k53, 0, {}}, {FaultKind::AnswerData, k76, 2, {}, "0,0,0,0"}}, 1,
         Then(Then(kAnalysis, pay), totals), unknown("76, 107, 74, 76, 76")},
        // Paid changed on the registrar's keyboard since the analysis: the
        // reference is read just before the payment, so the payment the
        // registrar never carried out is not taken for done.
        {"answer lost, stale analysis",
         {{FaultKind::Keyed, link::CodeRegistrarStatus, 0, {}, {}, 1000}, {FaultKind::Silence, k53, 0, {}}}, 1,
         Then(Then(kAnalysis, pay), totals),
         payment + ", \"answer_lost\": true, \"outcome\": \"not_paid\"}, " + lost +
             "\"Ошибка оплаты. Можете попробовать ещё раз.\", \"completed\": [76, 107, 74, 76, 76]" +
             Hint(LineFault::StoppedAnswering) + "}"},
        // A NAK may be a byte of noise with the registrar's answer after it.
        {"a NAK, nothing paid", {{FaultKind::Nak, k53, 0, {}}}, 1, Then(Then(kAnalysis, pay), totals),
         payment + ", \"answer_lost\": true, \"outcome\": \"not_paid\"}, \"error\": \"registrar\", \"message\": "
                   "\"Ошибка приема команды\", \"command\": 53, "
                   "\"command_name\": \"Общая сумма чека (Total)\", \"flags\": 33554432, \"advice\": \"Ошибка "
                   "оплаты. Можете попробовать ещё раз.\", \"completed\": [76, 107, 74, 76, 76]" +
             Hint(LineFault::Nak) + "}"},
        {"a NAK, then the whole answer late", {{FaultKind::NakThenLate, k53, 0, {}, {}, 0, 500}}, 0,
         Then(Then(Then(kAnalysis, pay), totals), totals),
         payment + ", \"answer_lost\": true, \"outcome\": \"confirmed\"}" + paid},
        {"reference of a closed receipt", {{FaultKind::AnswerData, k76, 1, {}, "0,0,0,0"}}, 1, Then(kAnalysis, totals),
         "\"error\": \"registrar\", \"message\": \"Оплата не отправлена: чек уже закрыт.\", "
                   "\"command\": 76, \"command_name\": \"Состояние фискальной транзакции\", \"flags\": 0, "
                   "\"completed\": [76, 107, 74, 76]}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 100.00 owed and 10.00 offered leaves the receipt open after the payment, so the totals
        // can still be read and compared.
        NewCase(Receipt::Fiscal, 10000, 0);
        for (const Rule &r : c.faults) {
            FaultRule rule;
            rule.kind = r.kind;
            rule.command = r.command;
            // One strike for each rule: a fault on 76 that went on would also hit the reads after
            // the one it is meant for.
            rule.times = 1;
            rule.skip = r.skip;
            rule.bytes = r.bytes;
            rule.data = r.data;
            rule.amount = r.amount;
            rule.pauseMs = r.pauseMs;
            sim.addFault(rule);
        }
        const Outcome run = Cli({"pay", "--amount", "10.00", "--json"});
        EXPECT_EQ(run.exit, c.exit);
        EXPECT_EQ(Sent(), c.sent);
        // Nothing paid is expected here even where the payment was confirmed, since the object
        // holds what the analysis saw. This is also true of the row with the keyed amount, which
        // changes the model after the first totals were answered.
        EXPECT_EQ(run.out, "{\"status\": " +
                               StatusJson("fiscal", "100.00", "0.00", "100.00", true, 57, true, kFiscalUnpaid) +
                               ", " + c.tail + "\n");
    }
    // The text says what the totals showed, and never to pay again blindly.
    sim.setReceipt(Receipt::Fiscal, 10000, 0);
    // The text form is checked with faults of its own, so whatever the last row left in the list
    // has to go first.
    sim.clearFaults();
    FaultRule mute;
    mute.kind = FaultKind::Mute;
    mute.command = k53;
    mute.times = 1;
    sim.addFault(mute);
    FaultRule silent;
    silent.kind = FaultKind::Silence;
    silent.command = k76;
    // The first two answers to 76, for the analysis and for the reference, pass; the third is the
    // read-back, and losing that as well leaves the outcome unknown.
    silent.skip = 2;
    silent.times = 1;
    sim.addFault(silent);
    const Outcome text = Cli({"pay", "--amount", "10"});
    EXPECT_EQ(text.exit, 1);
    EXPECT_NE(text.err.find("Оплата не подтверждена! Проверьте оплаченную сумму на регистраторе"), std::string::npos);
    EXPECT_NE(text.err.find("Оплачено до этой оплаты: 0.00"), std::string::npos) << text.err;
    // The payment may have gone through, so an invitation to try again could lead to paying twice.
    // That advice is for the case where the totals show nothing was paid.
    EXPECT_EQ(text.err.find("Можете попробовать ещё раз"), std::string::npos);
    // The port answered until then: the receipt's state comes next, not a search.
    EXPECT_NE(text.err.find(HintLine(LineFault::StoppedAnswering) + "\n"), std::string::npos) << text.err;
    EXPECT_EQ(text.err.find("talonar-cli find"), std::string::npos) << text.err;
}

// What the registrar cannot settle is refused before the payment: a card
// pays no more than is owed (no change), and a close needs the whole rest.
TEST_F(CliTest, AmountsTheReceiptCannotSettle) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char *why;
    };
    // 12345 - 5000 leaves 73.45 to pay. By cheque 73.46 is one kopeck too many and is refused, by
    // card exactly 73.45 passes, and cash may go above it. These refusals exit with 2, as wrong
    // arguments do, though the analysis had to be read to find them.
    const Case cases[] = {
        {{"pay", "--type", "card", "--amount", "1000"}, 2,
         "больше неоплаченной суммы 73.45; сдача выдаётся только с наличных"},
        {{"pay", "--type", "cheque", "--amount", "73.46"}, 2,
         "больше неоплаченной суммы 73.45; сдача выдаётся только с наличных"},
        {{"pay", "--amount", "10", "--close"}, 2, "меньше неоплаченной суммы 73.45, чек не закроется"},
        {{"pay", "--type", "card", "--amount", "73.45", "--close"}, 0, nullptr},
        {{"pay", "--amount", "100"}, 0, nullptr},  // cash: change is given
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        // The accepted rows change the receipt, and one of them closes it, so the amounts are put
        // back before each run.
        sim.setReceipt(Receipt::Fiscal, 12345, 5000);
        sim.clearRequests();
        const Outcome run = Cli(c.args);
        EXPECT_EQ(run.exit, c.exit);
        // Rows without a reason are the accepted ones, where the exit status is all that is
        // checked. The rest must also show that the analysis alone went out and that the paid
        // amount is still 5000.
        if (c.why == nullptr) continue;
        EXPECT_EQ(Sent(), kAnalysis);
        EXPECT_NE(run.err.find(std::string("\": ") + c.why), std::string::npos) << run.err;
        EXPECT_EQ(sim.paid(), 5000);
    }
}

// A lost answer to a close or a cancellation is read back from the
// registrar's status before anything is told.
TEST_F(CliTest, LostAnswersToCloseAndCancelAreReadBack) {
    // faults holds one or two entries: the first spoils the answer to the command itself, the
    // second, if given, the status read back after it.
    struct Case {
        const char *name;
        Receipt receipt;
        long paid;
        const char *command;
        int code;
        std::vector<FaultKind> faults;  // on the command, then on the status read back
        int exit;
        const char *said;
    };
    // The close rows have 500 of 500 paid, and the cancel rows have nothing paid, since a receipt
    // with a payment on it cannot be cancelled. A cancellation whose answer came with a bad
    // checksum still counts as done, because the status shows that the receipt is gone.
    const Case cases[] = {
        {"close done", Receipt::Fiscal, 500, "close", link::CodeCloseFiscalReceipt, {FaultKind::Mute}, 0,
         "\"answer_lost\": true, \"message\": \"Чек закрыт\""},
        {"close not done", Receipt::Fiscal, 500, "close", link::CodeCloseFiscalReceipt, {FaultKind::Silence}, 1,
         "\"advice\": \"Ошибка закрытия чека\""},
        {"close unknown", Receipt::Fiscal, 500, "close", link::CodeCloseFiscalReceipt,
         {FaultKind::Mute, FaultKind::Silence}, 1, "\"advice\": \"Результат не подтверждён"},
        {"cancel done", Receipt::Fiscal, 0, "cancel", link::CodeCancelReceipt, {FaultKind::BadChecksum}, 0,
         "\"answer_lost\": true, \"message\": \"Успешно аннулирован!\""},
        {"service closed", Receipt::Service, 0, "cancel", link::CodeCloseNonFiscalReceipt, {FaultKind::Mute}, 0,
         "\"answer_lost\": true, \"message\": \"Успешно !\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewCase(c.receipt, 500, c.paid);
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            FaultRule rule;
            rule.kind = c.faults[i];
            // The second rule skips one answer to the status command, the one that belongs to the
            // analysis, and so strikes the read-back.
            rule.command = i == 0 ? c.code : link::CodeRegistrarStatus;
            rule.skip = i == 0 ? 0 : 1;
            rule.times = 1;
            sim.addFault(rule);
        }
        const Outcome run = Cli({c.command, "--json"});
        EXPECT_EQ(run.exit, c.exit);
        // The same for all rows, whatever the outcome: the command goes out once, is followed by
        // one status read, and is not sent again even if that read fails.
        EXPECT_EQ(Sent(), Then(kAnalysis, {{c.code, ""}, {link::CodeRegistrarStatus, "X"}}));
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
}

// Ctrl+C or a termination while the payment waits: the payment and its
// read-back finish, nothing more goes out, the outcome is printed and the
// exit status names the signal. A second signal ends it at once, the
// outcome then unknown.
TEST_F(CliTest, SignalDuringThePaymentEndsHonestly) {
    // onLine says when to send the signals and sent what the simulator must have counted at the
    // end. Where the two are equal, nothing more went out after the signal.
    struct Case {
        const char *name;
        int waiting;       // the command that waits when the signals come: 53, 76 (totals) or 56
        int skip;          // of that command's requests, the ones answered first
        FaultKind fault;   // how it waits
        std::vector<int> signals;
        int exit;
        std::vector<const char *> says;     // in the JSON printed
        std::vector<const char *> saysNot;  // never in it
        std::size_t onLine;                 // requests received once it is on the line
        std::size_t sent;                   // requests the simulator received in the end
    };
    // Three reads, so analysis + 1 is the reference, + 2 the payment, + 3 the totals after it and
    // + 4 the close. The counts in the table are given in these steps.
    const std::size_t analysis = kAnalysis.size();
    const int k53 = link::CodeReceiptTotal, k76 = link::CodeTransactionStatus, k56 = link::CodeCloseFiscalReceipt;
    // The exit status is 128 plus the signal's number: 130 for SIGINT (2), 143 for SIGTERM (15),
    // 129 for SIGHUP (1). After one signal a payment with a lost answer ends at analysis + 3, its
    // read-back; the second read of the totals that a confirmed payment otherwise makes, and the
    // close that was asked for, do not follow.
    const Case cases[] = {
        // The payment's answer lost: it and its read-back finish, nothing after them.
        {"Ctrl+C", k53, 0, FaultKind::Mute, {SIGINT}, 130, {"\"outcome\": \"confirmed\""}, {}, analysis + 2,
         analysis + 3},
        {"kill -TERM", k53, 0, FaultKind::Mute, {SIGTERM}, 143, {"\"outcome\": \"confirmed\""}, {}, analysis + 2,
         analysis + 3},
        {"the session dropped", k53, 0, FaultKind::Mute, {SIGHUP}, 129, {"\"outcome\": \"confirmed\""}, {},
         analysis + 2, analysis + 3},
        {"Ctrl+C twice", k53, 0, FaultKind::Mute, {SIGINT, SIGINT}, 130, {"\"outcome\": \"unknown\""}, {},
         analysis + 2, analysis + 2},
        // While the totals before the payment are read, no payment is out.
        {"Ctrl+C twice before the payment", k76, 1, FaultKind::Silence, {SIGINT, SIGINT}, 130,
         {"\"message\": \"оплата не отправлена\""}, {"outcome", "Оплата не подтверждена"}, analysis + 1, analysis + 1},
        // Paid; the refresh waits: no close goes out after it.
        {"Ctrl+C during the refresh", k76, 2, FaultKind::Silence, {SIGINT}, 130,
         {"\"closed\": false", "\"message\": \"Оплата проведена!\""}, {"\"closed\": true"}, analysis + 3, analysis + 3},
        // The close on the line: its outcome is not known.
        {"Ctrl+C twice during the close", k56, 0, FaultKind::Mute, {SIGINT, SIGINT}, 130,
         {"\"closed\": null", "Исход закрытия чека неизвестен"}, {"\"closed\": true"}, analysis + 4, analysis + 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewCase(Receipt::Fiscal, 10000, 0);
        // The fault holds the program in its wait long enough for both signals, 200 ms apart, to
        // arrive while the chosen command is still unanswered.
        sim.addFault(Once(c.fault, c.waiting, c.skip));  // about 5 s of waiting
        const auto started = std::chrono::steady_clock::now();
        // The function gets the process id of the running program and sends the signals from
        // there; the checks follow once Cli has returned with the outcome.
        const Outcome run = Cli({"pay", "--amount", "100", "--close", "--json"}, [&](pid_t pid) {
            // The command that waits is on the line once the simulator has it.
            if (!sim.waitForRequests(c.onLine, 10000)) return;
            for (int signal : c.signals) {
                // The pause keeps two equal signals apart. A second SIGINT that arrives while the
                // first is still pending is merged with it by the system, and the program would
                // see one.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ::kill(pid, signal);
            }
        });
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.exit, c.exit);
        for (const char *said : c.says) EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
        for (const char *said : c.saysNot) EXPECT_EQ(run.out.find(said), std::string::npos) << said << "\n" << run.out;
        // The first line end is also the last character, so the signal did not cause a second
        // object to be printed after the first.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;  // one object
        EXPECT_EQ(sim.requests().size(), c.sent);
        // Waiting for the answer to run out takes about 5 seconds, so finishing within 4 shows
        // that the second signal cut the wait short. With one signal the wait is allowed to run
        // its course.
        if (c.signals.size() > 1) {
            EXPECT_LT(took, std::chrono::seconds(4));
        }
    }
}

// Lines said before a second signal ended the program are in the file
// that standard output goes to.
TEST_F(CliTest, WhatWasSaidBeforeASecondSignalReachesAFile) {
    sim.setReceipt(Receipt::Fiscal, 10000, 0);
    sim.addFault(Once(FaultKind::Mute, link::CodeReceiptTotal));
    // Run without --json, as the text form prints its lines one after another while the work goes
    // on. Output to a file is normally buffered by the C library, so lines not flushed before the
    // abrupt end would be lost.
    const Outcome run = Cli({"pay", "--amount", "100"}, [&](pid_t pid) {
        // Three reads of the analysis, the reference and the payment: with the fifth request the
        // payment is on the line and its answer, being muted, does not come.
        if (!sim.waitForRequests(kAnalysis.size() + 2, 10000)) return;
        for (int i = 0; i < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::kill(pid, SIGINT);
        }
    });
    EXPECT_EQ(run.exit, 130);
    // Searching backwards from position 0 can match just at the start, so this asks that the
    // output begins with the receipt's state.
    EXPECT_EQ(run.out.rfind("Открыт фискальный чек\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nОплата: Наличные, 100.00\n"), std::string::npos) << run.out;
}

// Nothing unpaid: no payment goes out; with --close only the close does.
TEST_F(CliTest, NothingLeftToPay) {
    // One amount paid exactly and one paid over by 7 kopecks: an unpaid amount of zero and a
    // negative one must be treated alike.
    for (long paid : {12345L, 12352L}) {
        SCOPED_TRACE(paid);
        sim.setReceipt(Receipt::Fiscal, 12345, paid);
        sim.clearRequests();
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"pay", "--json"}, {"pay", "--amount", "100", "--json"},
              {"pay", "--amount", "1", "--type", "card", "--json"}}) {
            // The receipt need not be set again between these runs, since a refused payment leaves
            // it as it was; just the list of requests is emptied.
            sim.clearRequests();
            const Outcome pay = Cli(args);
            // Refused by the receipt's state, so 4 even when an amount was given. The card row
            // would be above the rest as well, but that nothing is owed is what gets reported.
            EXPECT_EQ(pay.exit, 4);
            EXPECT_EQ(Sent(), kAnalysis);
            EXPECT_NE(
                pay.out.find("\"error\": \"refused\", \"message\": \"Оплата невозможна: неоплаченной суммы нет\""),
                std::string::npos)
                << pay.out;
        }
        sim.clearRequests();
        // Comes last in the pass because it closes the receipt; the next pass sets up a new one.
        const Outcome close = Cli({"pay", "--close", "--json"});
        EXPECT_EQ(close.exit, 0);
        EXPECT_EQ(Sent(), Then(kAnalysis, {{link::CodeCloseFiscalReceipt, ""}}));
        EXPECT_NE(close.out.find("\"closed\": true"), std::string::npos) << close.out;
    }
}

// A whole answer to another request (here to 74, with another SEQ) is not
// the close's answer: no "closed", and the receipt stays open.
TEST_F(CliTest, ForeignAnswerIsNoClose) {
    sim.setReceipt(Receipt::Fiscal, 12345, 12345);
    FaultRule rule;
    // The rule puts these bytes on the line in place of the answer to the close, and the close
    // itself is not carried out, as the last check of the test shows.
    rule.kind = FaultKind::Garbage;
    rule.command = link::CodeCloseFiscalReceipt;
    rule.times = 1;
    rule.bytes = {0x01, 0x2C, 0x7E, 0x4A, 0x30, 0x04, 0x80, 0x80, 0x80, 0x80,
                  0x80, 0x80, 0x05, 0x30, 0x34, 0x32, 0x3D, 0x03};
    sim.addFault(rule);
    const Outcome run = Cli({"close", "--json"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out.find("\"closed\": true"), std::string::npos) << run.out;
    // The foreign frame is passed over and the program goes on waiting, so what it reports is a
    // timeout and not a damaged answer.
    EXPECT_NE(run.out.find("\"message\": \"Таймаут\""), std::string::npos) << run.out;
    EXPECT_EQ(sim.receipt(), Receipt::Fiscal);
}

// Amount fields: a missing one is unknown, never 0; anything but a plain
// number is a fault of the answer, and nothing more is sent.
TEST_F(CliTest, AmountFieldsOfTheAnswer) {
    // The answer arrived whole, so 76 is listed as completed, the flags are 0 and no hint about
    // cable or speed follows: the fault lies in the content.
    const std::string garbled =
        "{\"error\": \"registrar\", \"message\": \"Неверная сумма в ответе регистратора\", \"command\": 76, "
        "\"command_name\": \"Состояние фискальной транзакции\", \"flags\": 0, \"completed\": [76]}";
    // The third field is the accumulated amount and the fourth the paid one, in kopecks: -150
    // becomes -1.50, and 3000000000, too large for 32 bits, becomes 30000000.00. An empty fourth
    // field is refused like an absent one. The twenty nines do not fit in 64 bits;
    // 1000000000000001 would, and is refused all the same.
    const std::pair<const char *, std::string> cases[] = {
        {"1,1,-150,0", StatusJson("fiscal", "-1.50", "0.00", "-1.50", true, 57, true, kFiscalUnpaid)},
        {"1,1,3000000000,0", StatusJson("fiscal", "30000000.00", "0.00", "30000000.00", true, 57, true,
                                        kFiscalUnpaid)},
        {"1,1", garbled},
        {"1,1,-150,", garbled},
        {"1,1,12a,0", garbled},
        {"1,1,1.50,0", garbled},
        {"1,1,0,99999999999999999999", garbled},
        {"1,1,1000000000000001,0", garbled},
    };
    sim.setReceipt(Receipt::Fiscal, 0, 0);
    for (const auto &[answer, json] : cases) {
        SCOPED_TRACE(answer);
        // Replaces the text of the totals answer alone. The status answer still comes from the
        // model, which is why the receipt has to be set as fiscal above.
        sim.overrideAnswer(link::CodeTransactionStatus, answer);
        sim.clearRequests();
        const Outcome run = Cli({"status", "--json"});
        EXPECT_EQ(run.out, json + "\n");
        EXPECT_EQ(run.exit, json == garbled ? 1 : 0);
        // One request where the amounts were refused, as the analysis stops at its first answer;
        // three where it ran to the end.
        EXPECT_EQ(Sent().size(), json == garbled ? 1u : 3u);
    }
}

// A silent line names the command, the port, its device and speed, and
// what to check: a port that never answered may be the wrong one or at the
// wrong speed; one that answered before is not, and the receipt may have
// changed, so its state comes first.
TEST_F(CliTest, NoAnswerIsATimeoutAndTheTextNamesTheCommandAndThePort) {
    // hint tells which of the two texts is due. It depends on whether anything was answered before
    // the silence, not on which command failed.
    struct Case {
        const char *name;
        int command;
        const char *failed;
        Requests sent;
        LineFault hint;
    };
    const Case cases[] = {
        {"no answer at all", link::CodeTransactionStatus, "76 «Состояние фискальной транзакции»",
         Requests(kAnalysis.begin(), kAnalysis.begin() + 1), LineFault::NoAnswer},
        {"no answer after two", link::CodeRegistrarStatus, "74 «Получить состояние регистратора»", kAnalysis,
         LineFault::StoppedAnswering},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewCase(Receipt::None, 0, 0);
        // Added after NewCase, which clears the faults. In the second row 76 and 107 are answered
        // and 74 is not, so the port is known to be the right one.
        Fault(FaultKind::Silence, c.command);
        const Outcome run = Cli({"status"});
        EXPECT_EQ(run.exit, 1);
        // A failed status leaves standard output empty in the text form, so a script reading it
        // does not take an error for a receipt's state.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("Ошибка регистратора: Таймаут (команда ") + c.failed +
                               ", флаги 0x04000000)\n" + HintLine(c.hint) + "\n");
        EXPECT_EQ(Sent(), c.sent);
    }
}

// Bad arguments and amounts: exit 2, and the port is not even opened.
TEST_F(CliTest, UsageErrorsSendNothing) {
    // A receipt that could be paid is open, so a bad payment slipping through the checks would
    // have something to act on and would show up in the requests.
    sim.setReceipt(Receipt::Fiscal, 12345, 0);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"pay", "--amount", "12,5,0"},
        {"pay", "--amount", ""},
        {"pay", "--amount", "12.505"},
        {"pay", "--amount", "1e-3"},
        {"pay", "--amount", "1e"},
        {"pay", "--amount", "1e+"},
        {"pay", "--amount", "0"},
        {"pay", "--amount", "-5"},
        {"pay", "--amount", "12345678901234567890.01"},
        {"pay", "--amount", "1" + std::string(90, '0')},  // too long for the command
        {"pay", "--amount"},
        {"pay", "--type", "bitcoin"},
        {"status", "--amount", "1"},
        {"cancel", "--ports", "COM1"},
        {"find", "-p", "COM3", "--ports", "COM3"},
        {"--speeds=9600", "find", "-s", "9600"},
        {"status", "--speed", "4800"},
        {"status", "now"},
        {"reboot"},
        {"status", "--bogus"},
        {"--trace", "/nonexistent/dir/trace.txt", "status"},
        // Given twice, the last would win unseen.
        {"pay", "--amount", "10", "--amount", "1000"},
        {"pay", "--type", "card", "--type=cash"},
        {"pay", "--close", "--close"},
        {"-p", "COM1", "status", "--port", "COM2"},
    };
    // Each set of arguments is run twice, with and without --json. The JSON form puts the error on
    // standard output and nothing on standard error, the text form the other way round.
    for (const auto &args : cases) {
        std::string name;
        for (const auto &a : args) name += a + " ";
        SCOPED_TRACE(name);
        std::vector<std::string> withJson = args;
        withJson.push_back("--json");
        const Outcome json = Cli(withJson);
        EXPECT_EQ(json.exit, 2);
        EXPECT_EQ(json.out.rfind("{\"error\": \"", 0), 0u) << json.out;
        EXPECT_EQ(json.out.find('\n'), json.out.size() - 1);
        EXPECT_EQ(json.err, "");
        const Outcome text = Cli(args);
        EXPECT_EQ(text.exit, 2);
        EXPECT_EQ(text.out, "");
        EXPECT_NE(text.err.find("talonar-cli: "), std::string::npos);
    }
    // Checked once for the whole table, as the list is not cleared in between: not one of the runs
    // may have sent a frame.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(CliTest, PortThatCannotBeOpenedIsExitThreeWithTheReason) {
    ::unsetenv("TALONAR_COM100");
    // The test opens the line itself so that it can hold a lock on it. O_NOCTTY keeps the
    // pseudo-terminal from becoming the test's own controlling terminal.
    const int held = ::open(sim.devicePath().c_str(), O_RDWR | O_NOCTTY);
    // LOCK_NB makes a lock that cannot be had fail at once. If the open failed, this fails too and
    // ends the test before the table is run. The lock has to stay until the loop is over, because
    // the row without -p depends on it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    struct Case {
        std::vector<std::string> args;
        std::string text;
        std::string json;
    };
    // The system_error values are Linux error numbers: 2 for a missing file, 25 for a device that
    // is no terminal, 11 for a lock that is taken. A COM number without a device fails before any
    // system call, so there the number is 0 and both the device and the system message are null.
    const Case cases[] = {
        {{"status", "-p", "/dev/does-not-exist"},
         "Невозможно подключить порт /dev/does-not-exist: устройство не найдено (No such file or directory)\n",
         "{\"error\": \"port\", \"message\": \"Невозможно подключить порт /dev/does-not-exist: устройство не "
         "найдено (No such file or directory)\", \"port\": \"/dev/does-not-exist\", \"device\": "
         "\"/dev/does-not-exist\", \"reason\": \"missing\", \"system_error\": 2, \"system_message\": \"No such "
         "file or directory\"}"},
        {{"cancel", "--port", "/dev/null"},
         "Невозможно подключить порт /dev/null: устройство не является последовательным портом (Inappropriate "
         "ioctl for device)\n",
         "{\"error\": \"port\", \"message\": \"Невозможно подключить порт /dev/null: устройство не является "
         "последовательным портом (Inappropriate ioctl for device)\", \"port\": \"/dev/null\", \"device\": "
         "\"/dev/null\", \"reason\": \"not_a_port\", \"system_error\": 25, \"system_message\": \"Inappropriate "
         "ioctl for device\"}"},
        {{"status"},
         "Невозможно подключить порт COM1 (" + sim.devicePath() +
             "): порт занят другой программой (Resource temporarily unavailable)\n",
         "{\"error\": \"port\", \"message\": \"Невозможно подключить порт COM1 (" + sim.devicePath() +
             "): порт занят другой программой (Resource temporarily unavailable)\", \"port\": \"COM1\", "
             "\"device\": \"" + sim.devicePath() +
             "\", \"reason\": \"busy\", \"system_error\": 11, \"system_message\": \"Resource temporarily "
             "unavailable\"}"},
        // A COM number this system has no device for, and none configured.
        {{"status", "-p", "COM100"},
         "Невозможно подключить порт COM100: нет устройства для этого порта (задайте путь устройства в "
         "$TALONAR_COM100)\n",
         "{\"error\": \"port\", \"message\": \"Невозможно подключить порт COM100: нет устройства для этого "
         "порта (задайте путь устройства в $TALONAR_COM100)\", \"port\": \"COM100\", \"device\": null, "
         "\"reason\": \"unmapped\", \"system_error\": 0, \"system_message\": null}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const Outcome text = Cli(c.args);
        EXPECT_EQ(text.exit, 3);
        EXPECT_EQ(text.err, c.text);
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Outcome json = Cli(args);
        EXPECT_EQ(json.exit, 3);
        EXPECT_EQ(json.out, c.json + "\n");
    }
    ::close(held);
    EXPECT_TRUE(sim.requests().empty());
}

// A device the user may not open: the message says so and how to get the
// right, by who may open it (run as an unprivileged user, since root opens
// anything).
TEST(CliProgram, PortWithoutTheRightToItNamesWhoMayOpenIt) {
    // Changing the user needs root, so on an ordinary account the test is skipped and not failed.
    if (!AsAnotherUser::Possible()) GTEST_SKIP() << "needs root and setpriv to run as another user";
    const AsAnotherUser nobody;
    ASSERT_TRUE(nobody.Ready());
    for (const NoAccessCase &c : kNoAccessCases) {
        SCOPED_TRACE(c.group);
        // Gives the device the group and mode of the row before each run, since the advice
        // expected in the message depends on them.
        ASSERT_TRUE(nobody.GiveDevice(c.group, c.mode));
        // Both forms share this sentence. The port is given as a path, so no separate device is
        // named in brackets as happens with COM1.
        const std::string message =
            "Невозможно подключить порт " + nobody.Device() + ": нет доступа (" + c.advice + ") (Permission denied)";
        const Outcome text = nobody.Run({"status", "-p", nobody.Device()});
        EXPECT_EQ(text.exit, 3);
        EXPECT_EQ(text.err, message + "\n");
        const Outcome json = nobody.Run({"status", "--json", "-p", nobody.Device()});
        EXPECT_EQ(json.exit, 3);
        EXPECT_EQ(json.out, "{\"error\": \"port\", \"message\": \"" + message + "\", \"port\": \"" +
                                nobody.Device() + "\", \"device\": \"" + nobody.Device() +
                                "\", \"reason\": \"permission\", \"system_error\": 13, \"system_message\": "
                                "\"Permission denied\"}\n");
    }
}

// Uses TEST and not the fixture: neither option needs a line, a simulator or a journal.
TEST(CliProgram, VersionAndHelp) {
    const Outcome version = Cli({"--version"});
    EXPECT_EQ(version.exit, 0);
    // The version macro is a string literal and is joined with its neighbours by the compiler, so
    // the test follows the version header without being edited.
    EXPECT_EQ(version.out, "talonar-cli " TALONAR_VERSION "\n");
    EXPECT_EQ(Cli({"--version", "--json"}).out, "{\"version\": \"" TALONAR_VERSION "\"}\n");

    const Outcome help = Cli({"--help"});
    EXPECT_EQ(help.exit, 0);
    // Looks for parts and not for the whole text, so the help may be reworded freely as long as
    // the commands, options, JSON words and the exit status 4 are still mentioned.
    for (const char *part : {"talonar-cli find", "status", "cancel", "pay", "close", "--ports", "--speeds",
                             "--type", "--amount", "--close", "--port", "--speed", "--json", "--trace",
                             "TALONAR_TRACE", "\"found\"", "\"unmapped\"", "\"error\"", "  4  "})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

// The totals read just before the payment decide: without --amount the
// rest they show is paid; paid in full by then, nothing is.
TEST_F(CliTest, ReferenceJustBeforeThePaymentDecides) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        long keyed;  // kopecks keyed on the registrar after the analysis
        int exit;
        Requests sent;
        const char *says;
    };
    // All rows owe 100.00 at the analysis. With 30.00 keyed afterwards the rest is 70.00, which is
    // what a payment without an amount sends; offering 100.00 in cash then gives 30.00 change.
    // With 100.00 keyed nothing is left, and the run ends with 4 after the reference read.
    const Case cases[] = {
        {"the rest after a keyed payment", {"pay"}, 3000, 0,
         Then(kAnalysis, {kTotals, {link::CodeReceiptTotal, "\tP70.00"}, kTotals}), "\"amount\": \"70.00\""},
        {"keyed in full", {"pay", "--amount", "100"}, 10000, 4, Then(kAnalysis, {kTotals}),
         "\"message\": \"Оплата не отправлена: неоплаченной суммы нет.\""},
        {"cash above the rest: the change", {"pay", "--amount", "100"}, 3000, 0,
         Then(kAnalysis, {kTotals, {link::CodeReceiptTotal, "\tP100.00"}, kTotals}), "\"change\": \"30.00\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewCase(Receipt::Fiscal, 10000, 0);
        // Bound to 74, the last read of the analysis: the totals of the analysis have been
        // answered by then, and the next command to see the keyed amount is the reference.
        FaultRule keyed = Once(FaultKind::Keyed, link::CodeRegistrarStatus);
        keyed.amount = c.keyed;
        sim.addFault(keyed);
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Outcome run = Cli(args);
        EXPECT_EQ(run.exit, c.exit);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
    // The text says the change too.
    sim.setReceipt(Receipt::Fiscal, 10000, 7000);
    // 100.00 less 70.00 leaves 30.00 owed, so 50.00 in cash returns 20.00. Here the excess is
    // already known at the analysis.
    const Outcome text = Cli({"pay", "--amount", "50"});
    EXPECT_EQ(text.exit, 0);
    EXPECT_NE(text.out.find("Оплата проведена!\nСдача: 20.00\n"), std::string::npos) << text.out;
}

// A registrar that closes the receipt once it is paid in full: no close goes
// out after it, and the outcome says who closed it.
TEST_F(CliTest, ReceiptTheRegistrarClosedIsNotClosedAgain) {
    sim::Options options;
    options.closeOnFullPayment = true;
    // A second simulator is needed because closeOnFullPayment is set through the options at
    // construction. TALONAR_COM1 is pointed at it, and the fixture's own simulator stays idle.
    sim::Simulator closing(options);
    ::setenv("TALONAR_COM1", closing.devicePath().c_str(), 1);
    closing.setReceipt(Receipt::Fiscal, 10000, 0);
    const Outcome run = Cli({"pay", "--close", "--json"});
    EXPECT_EQ(run.exit, 0) << run.err;
    std::vector<int> codes;
    for (const sim::Request &r : closing.requests()) codes.push_back(r.command);
    // The list ends with the totals read after the payment. There is no 56 although --close was
    // given, as that read shows the receipt already closed.
    EXPECT_EQ(codes, (std::vector<int>{76, 107, 74, 76, 53, 76}));
    EXPECT_NE(run.out.find("\"closed\": true, \"closed_by\": \"registrar\", \"message\": \"Оплата проведена, чек "
                           "закрыт регистратором\""),
              std::string::npos)
        << run.out;
    // The run before left the receipt closed, so a new one is opened for the text form.
    closing.setReceipt(Receipt::Fiscal, 10000, 0);
    // Given without --close: the registrar closes the receipt by itself, and the text must say so.
    // 120.00 for 100.00 owed gives 20.00 change.
    const Outcome text = Cli({"pay", "--amount", "120"});
    EXPECT_EQ(text.exit, 0);
    EXPECT_NE(text.out.find("Сдача: 20.00\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Оплата проведена, чек закрыт регистратором\n"), std::string::npos) << text.out;
}

// A payment whose program was killed while it waited: its record was on
// disk before the frame went out, and the next status settles it, once.
TEST_F(CliTest, KilledPaymentIsToldAndSettledByTheNextStatus) {
    struct Case {
        const char *name;
        FaultKind fault;  // how the payment waits
        const char *outcome;
        long paid;  // afterwards
    };
    // 10.00 is paid beforehand and 100.00 is sent: 11000 kopecks if the registrar carried it out,
    // 1000 if not. The later status tells the two apart by these totals.
    const Case cases[] = {
        {"carried out, answer lost", FaultKind::Mute, "confirmed", 11000},
        {"never carried out", FaultKind::Silence, "not_paid", 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewCase(Receipt::Fiscal, 20000, 1000);
        sim.addFault(Once(c.fault, link::CodeReceiptTotal));
        // Must be read after NewCase, which points XDG_STATE_HOME at a new directory for each row.
        const std::string journal = std::string(std::getenv("XDG_STATE_HOME")) + "/talonar/journal.txt";
        std::string onDisk;
        const Outcome killed = Cli({"pay", "--amount", "100", "--type", "card", "--json"}, [&](pid_t pid) {
            if (!sim.waitForRequests(kAnalysis.size() + 2, 10000)) return;
            // The payment is on the wire: its record is on disk already.
            std::ifstream file(journal);
            // The file is read while the program still waits and before it is killed, so what is
            // found was written ahead of the answer and not during some clean-up.
            onDisk.assign(std::istreambuf_iterator<char>(file), {});
            ::kill(pid, SIGKILL);
        });
        // SIGKILL cannot be caught, so the program has no chance to write an outcome and the
        // record stays open for the next run.
        EXPECT_EQ(killed.exit, -1);  // no exit of its own
        EXPECT_NE(onDisk.find("запись=отправлено; номер="), std::string::npos) << onDisk;
        // The record holds what a later run needs to settle the payment: the device and speed, the
        // amount and type, and the totals before it went out.
        EXPECT_NE(onDisk.find("команда=53; устройство=" + sim.devicePath() + "; скорость=19200; сумма=100.00; тип=D; "
                              "накоплено до=200.00; оплачено до=10.00"),
                  std::string::npos)
            << onDisk;
        EXPECT_EQ(sim.paid(), c.paid);

        // Reads the totals again and compares them with the paid_before of the record: 110.00
        // against 10.00 is confirmed, an unchanged 10.00 is not_paid.
        const Outcome status = Cli({"status", "--json"});
        EXPECT_EQ(status.exit, 0);
        EXPECT_NE(status.out.find("\"pending\": {\"command\": 53, \"amount\": \"100.00\", \"type\": \"card\", "
                                  "\"paid_before\": \"10.00\", \"sent_at\": \""),
                  std::string::npos)
            << status.out;
        EXPECT_NE(status.out.find(std::string("\"outcome\": \"") + c.outcome + "\"}"), std::string::npos) << status.out;
        // The status before has settled the record, so this one must keep quiet about it in both
        // output streams.
        const Outcome text = Cli({"status"});
        EXPECT_EQ(text.err.find("Незавершённая операция"), std::string::npos) << text.err;  // told once
        EXPECT_EQ(text.out.find("pending"), std::string::npos);
        const Outcome journalRun = Cli({"journal", "-n", "20", "--json"});
        EXPECT_EQ(journalRun.exit, 0);
        // Settling adds an entry to the journal, so the payment and how it ended can both be
        // looked up later.
        EXPECT_NE(journalRun.out.find(std::string("запись=урегулировано")), std::string::npos) << journalRun.out;
    }
    // An outcome the read cannot tell is told again each time.
    FreshJournal();
    sim.setReceipt(Receipt::Fiscal, 20000, 1000);
    sim.clearFaults();
    sim.clearRequests();
    sim.addFault(Once(FaultKind::Mute, link::CodeReceiptTotal));
    // The same kill in the middle of a payment, this time for the open record it leaves behind;
    // the outcome of the run itself is of no interest.
    Cli({"pay", "--amount", "100"}, [&](pid_t pid) {
        if (sim.waitForRequests(kAnalysis.size() + 2, 10000)) ::kill(pid, SIGKILL);
    });
    // With no receipt open the totals can no longer show whether the 100.00 was added, so the
    // record cannot be settled either way.
    sim.setReceipt(Receipt::None, 0, 0);
    // Two runs, because the point is the repetition: telling the user once does not count as
    // settling, and the second status must give the same warning.
    for (int i = 0; i < 2; ++i) {
        const Outcome text = Cli({"status"});
        EXPECT_NE(text.err.find("Незавершённая операция из журнала: оплата 100.00 (Наличные)"),
                  std::string::npos)
            << text.err;
        EXPECT_NE(text.err.find("исход неизвестен: сверьте контрольную ленту регистратора"), std::string::npos);
    }
}

}  // namespace
}  // namespace talonar::cli::test
