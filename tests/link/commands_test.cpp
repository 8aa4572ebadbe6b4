// The seven commands against the simulator: the data texts they put on the
// wire and the answers they get.
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "link_test_util.h"
#include "sim/simulator.h"

namespace talonar::link::test {
namespace {

using sim::Receipt;

// A member-wise copy: its text pointers (SentData, Fields, NameText) still point where the link
// left them, so the tests read them before they run the next command.
RetData last;
// Global, so SetUp zeroes it for each test; last is not cleared and means something only after a
// command has called Keep.
int calls = 0;
void Keep(RetData *r) {
    last = *r;
    ++calls;
}

// Each test gets its own simulator, reached as COM6 through the environment variable that maps the
// port number to the simulator's device path.
class Commands : public ::testing::Test {
protected:
    // Order matters: the link's process-wide state is reset first, and the variable is set before
    // OpenPort looks for port 6.
    void SetUp() override {
        ResetForTesting();
        calls = 0;
        ::setenv("TALONAR_COM6", registrar.devicePath().c_str(), 1);
        ASSERT_GE(OpenPort(6, 19200), 0);
    }
    // Runs before the fixture's members are destroyed, so the link is reset while the simulator
    // still exists. It also runs when the assertion in SetUp fails.
    void TearDown() override {
        ResetForTesting();
        ::unsetenv("TALONAR_COM6");
    }
    // The marker stands in for an empty list, on which back() would be undefined, and shows up
    // readably in a failed comparison.
    std::string LastSent() const {
        const auto requests = registrar.requests();
        return requests.empty() ? std::string("<none>") : requests.back().data;
    }

    sim::Simulator registrar;
};

TEST_F(Commands, DataTextsOnTheWire) {
    struct Case {
        const char *name;
        std::function<int()> call;
        int command;
        std::string data;
    };
    // A total is sent as text, tab, payment letter, then the amount with two decimals: "AB", 'D',
    // 1 gives "AB\tD1.00". A zero letter becomes P and a null text is sent as an empty one. For
    // the registrar status, -1 counts as set just as 1 does.
    const Case cases[] = {
        {"close non-fiscal", [] { return CloseNonFiscalReceipt(nullptr, Keep, 0); }, 39, ""},
        {"close fiscal", [] { return CloseFiscalReceipt(nullptr, Keep, 0); }, 56, ""},
        {"cancel", [] { return CancelReceipt(nullptr, Keep, 0); }, 57, ""},
        {"status flag 1", [] { return GetRegistrarStatus(nullptr, Keep, 0, 1); }, 74, "X"},
        {"status flag -1", [] { return GetRegistrarStatus(nullptr, Keep, 0, -1); }, 74, "X"},
        {"status flag 0", [] { return GetRegistrarStatus(nullptr, Keep, 0, 0); }, 74, "W"},
        {"transaction 1", [] { return GetTransactionStatus(nullptr, Keep, 0, 1); }, 76, "T"},
        {"transaction 0", [] { return GetTransactionStatus(nullptr, Keep, 0, 0); }, 76, ""},
        {"item info", [] { return ItemInfo(nullptr, Keep, 0); }, 107, "F"},
        {"total letter C", [] { return ReceiptTotal(nullptr, Keep, 0, "", 'C', 12.5); }, 53, "\tC12.50"},
        {"total letter zero", [] { return ReceiptTotal(nullptr, Keep, 0, "", 0, 100); }, 53, "\tP100.00"},
        {"total zero", [] { return ReceiptTotal(nullptr, Keep, 0, "", 'P', 0); }, 53, "\tP0.00"},
        {"total negative", [] { return ReceiptTotal(nullptr, Keep, 0, "", 'P', -3); }, 53, "\tP-3.00"},
        {"total half", [] { return ReceiptTotal(nullptr, Keep, 0, "", 'P', 0.5); }, 53, "\tP0.50"},
        {"total text", [] { return ReceiptTotal(nullptr, Keep, 0, "AB", 'D', 1); }, 53, "AB\tD1.00"},
        {"total null text", [] { return ReceiptTotal(nullptr, Keep, 0, nullptr, 'P', 1); }, 53, "\tP1.00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
        const auto requests = registrar.requests();
        // Fatal, since back() below needs at least one request.
        ASSERT_FALSE(requests.empty());
        EXPECT_TRUE(requests.back().valid) << c.name;
        EXPECT_EQ(requests.back().command, c.command) << c.name;
        EXPECT_EQ(requests.back().data, c.data) << c.name;
        // The checks above cover what the simulator received; from here on it is the record given
        // to the callback, already filled when the call returns.
        EXPECT_EQ(last.Command, c.command) << c.name;
        EXPECT_STREQ(last.SentData, c.data.c_str()) << c.name;
        EXPECT_STREQ(last.NameText, CommandName(c.command)) << c.name;
    }
}

TEST_F(Commands, AmountUsesAPointWhateverTheLocale) {
    // Qt sets the process locale from the environment; a Russian one writes
    // a decimal comma with printf.
    const char *russian = std::setlocale(LC_ALL, "ru_RU.UTF-8");
    // Null means the locale is not installed and the current one stays; the amount is still
    // checked before the test reports itself skipped.
    if (russian != nullptr) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5");  // the locale really writes a comma
    }
    ASSERT_EQ(ReceiptTotal(nullptr, Keep, 0, "", 'N', 12.5), 0);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(LastSent(), "\tN12.50");
    if (russian == nullptr) GTEST_SKIP() << "no comma locale installed; checked in C only";
}

TEST_F(Commands, ReceiptRecoveryAgainstTheModel) {
    // Amounts are in hundredths: 12345 due less 5000 paid leaves 7345, the 73.45 paid below.
    registrar.setReceipt(Receipt::Fiscal, 12345, 5000);
    ASSERT_EQ(GetTransactionStatus(nullptr, Keep, 0, 1), 0);
    ASSERT_EQ(last.FieldCount, 4);
    EXPECT_STREQ(last.Fields[2], "12345");
    EXPECT_STREQ(last.Fields[3], "5000");
    ASSERT_EQ(GetRegistrarStatus(nullptr, Keep, 0, 1), 0);
    // Only the three receipt bits are compared; other status bits may be set.
    EXPECT_EQ(last.ErrorFlags & (FlagFiscalReceiptOpen | FlagRefundReceipt | FlagNonFiscalReceiptOpen),
              static_cast<std::uint32_t>(FlagFiscalReceiptOpen));
    // The record holds status bytes without the top bit, which answer frames carry.
    for (std::uint8_t b : last.StatusBytes) EXPECT_LT(b, 0x80);

    // Closing an unpaid receipt is refused; paying the rest lets it close.
    ASSERT_EQ(CloseFiscalReceipt(nullptr, Keep, 0), 0);
    // A refusal is still an answer, so the call returns 0 and only ErrorFlags tells of it.
    EXPECT_TRUE(last.ErrorFlags & FlagCommandNotAllowed);
    ASSERT_EQ(ReceiptTotal(nullptr, Keep, 0, "", 'P', 73.45), 0);
    EXPECT_EQ(last.ErrorFlags, 0u);
    EXPECT_EQ(registrar.paid(), 12345);
    ASSERT_EQ(CloseFiscalReceipt(nullptr, Keep, 0), 0);
    EXPECT_EQ(last.ErrorFlags, 0u);
    EXPECT_EQ(registrar.receipt(), Receipt::None);
    // One callback for each of the five commands, the refused close included.
    EXPECT_EQ(calls, 5);
}

TEST_F(Commands, TotalThatIsNoNumberIsRefusedUnsent) {
    for (double amount : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(ReceiptTotal(nullptr, Keep, 0, "", 'P', amount), -1) << amount;
    }
    // Refused before sending, so there is neither a callback nor a request.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(registrar.requests().empty());
}

TEST_F(Commands, FaultsReachTheRecordAsLinkBits) {
    struct Case {
        sim::FaultKind kind;
        std::uint32_t flags;
    };
    for (const Case &c : {Case{sim::FaultKind::Nak, FlagNak},
                          Case{sim::FaultKind::BadChecksum, FlagChecksumMismatch}}) {
        // Leaves just one rule in force per round, so the exact flag comparison sees one fault.
        registrar.clearFaults();
        sim::FaultRule rule;
        rule.kind = c.kind;
        registrar.addFault(rule);
        ASSERT_EQ(ItemInfo(nullptr, Keep, 0), 0);
        EXPECT_EQ(last.ErrorFlags, c.flags);
    }
    // An answer split into pieces with pauses under 100 ms is one answer;
    // filler ahead of it is skipped.
    registrar.clearFaults();
    sim::FaultRule split;
    split.kind = sim::FaultKind::Split;
    split.pieceSize = 3;
    // The limit holds for each pause, not their sum: 15 bytes in threes make five pieces and four
    // pauses, 240 ms in all.
    split.pauseMs = 60;
    registrar.addFault(split);
    sim::FaultRule filler;
    filler.kind = sim::FaultKind::Filler;
    filler.bytes = {0x00, 0x55, 0x04, 0xFF};
    registrar.addFault(filler);
    registrar.setReceipt(Receipt::Refund, 700, 0);
    ASSERT_EQ(GetTransactionStatus(nullptr, Keep, 0, 1), 0);
    EXPECT_EQ(last.ErrorFlags, 0u);
    ASSERT_EQ(last.FieldCount, 4);
    EXPECT_STREQ(last.Fields[2], "700");
    registrar.clearFaults();
    registrar.addFault(filler);
    ASSERT_EQ(GetRegistrarStatus(nullptr, Keep, 0, 1), 0);
    // An open refund sets the fiscal bit as well as its own. Compared whole, so the filler must
    // leave no link bit behind.
    EXPECT_EQ(last.ErrorFlags, static_cast<std::uint32_t>(FlagFiscalReceiptOpen | FlagRefundReceipt));
}

}  // namespace
}  // namespace talonar::link::test
