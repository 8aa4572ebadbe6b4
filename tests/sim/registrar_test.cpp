/*
 * Tests the receipt rules directly, without frames or a device. A ReceiptModel holds the open
 * receipt, the amount due and the amount paid; Execute and KeyPayment change it in place, and
 * Execute also gives the answer's data and status. Tests therefore look at both the reply and the
 * model left behind. Amounts are whole hundredths, and the status bytes here lack the 0x80 seen on
 * the wire.
 */
#include <gtest/gtest.h>

#include <limits>

#include "sim/registrar.h"

namespace talonar::sim {
namespace {

using Status = std::array<std::uint8_t, 6>;

TEST(ParseAmount, Texts) {
    // The result is in hundredths and a third decimal rounds it: 12.505 gives 1251, 12.504 gives
    // 1250. A digit is needed on at least one side of the point, so .5 passes and a lone point
    // does not. Fifteen digits before the point are taken, sixteen are refused. Signs, commas,
    // exponents and leading spaces are refused as well.
    const std::pair<const char *, std::optional<long>> cases[] = {
        {"12.50", 1250}, {"0.00", 0},  {"3", 300},          {"0.5", 50},      {".5", 50},
        {"12.505", 1251}, {"12.504", 1250}, {"100.00", 10000}, {"", std::nullopt}, {".", std::nullopt},
        {"12,50", std::nullopt}, {"-3.00", std::nullopt}, {"1e3", std::nullopt}, {" 1.00", std::nullopt},
        {"1234567890123456", std::nullopt},
        // Beyond 32 bits: a receipt of thirty million, the longest amount.
        {"30000000.00", 3000000000L}, {"999999999999999.99", 99999999999999999L},
    };
    for (const auto &[text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseAmount(text), want);
    }
}

TEST(Registrar, StatusRequestShowsOpenReceipt) {
    // A refund keeps the fiscal flag in the third byte and adds 0x08 in the second, so testing the
    // third byte alone does not tell the two apart.
    const std::pair<Receipt, Status> cases[] = {
        {Receipt::None, {0, 0, 0, 0, 0, 0}},
        {Receipt::Service, {0, 0, 0x20, 0, 0, 0}},
        {Receipt::Fiscal, {0, 0, 0x08, 0, 0, 0}},
        {Receipt::Refund, {0, 0x08, 0x08, 0, 0, 0}},
    };
    for (const auto &[receipt, status] : cases) {
        SCOPED_TRACE(ReceiptName(receipt));
        ReceiptModel m{receipt, 1000, 0};
        EXPECT_EQ(Execute(m, 74, "X").status, status);
        EXPECT_EQ(Execute(m, 74, "W").status, status);
    }
}

TEST(Registrar, TransactionStatusCarriesAmounts) {
    ReceiptModel fiscal{Receipt::Fiscal, 12345, 5000};
    // The last two fields are the amount due and the amount paid; without a receipt all four are
    // 0.
    EXPECT_EQ(Execute(fiscal, 76, "T").data, "1,1,12345,5000");
    ReceiptModel none{};
    EXPECT_EQ(Execute(none, 76, "T").data, "0,0,0,0");
    EXPECT_EQ(Execute(none, 76, "").data, "0,0,0,0");
    EXPECT_EQ(Execute(none, 76, "T").status, Status{});
}

TEST(Registrar, PaymentCountsDownThenGivesChange) {
    ReceiptModel m{Receipt::Fiscal, 8595, 0};
    auto r = Execute(m, 53, "\tP12.50");
    // D carries what is still due: 8595 - 1250 = 7345.
    EXPECT_EQ(r.data, "D7345");
    // The receipt is still open, yet the status is all zero: a payment's answer does not show the
    // open-receipt flags that command 74 reports.
    EXPECT_EQ(r.status, Status{});
    EXPECT_EQ(m.paid, 1250);
    // R carries the change: 1250 + 10000 = 11250 paid, less 8595, is 2655. Text before the tab
    // does not affect the amount.
    EXPECT_EQ(Execute(m, 53, "text\tC100.00").data, "R2655");
    EXPECT_EQ(m.paid, 11250);
    // Paying in full does not close the receipt while closeOnFullPayment is unset; command 56 does
    // that.
    EXPECT_EQ(m.receipt, Receipt::Fiscal);

    ReceiptModel refund{Receipt::Refund, 500, 0};
    // An exact payment already counts as covered, so it answers R0 and not D0.
    EXPECT_EQ(Execute(refund, 53, "\tD5.00").data, "R0");
}

TEST(Registrar, RefusalsChangeNothing) {
    const Status notAllowed{0, 0x02, 0, 0, 0, 0};
    struct Case {
        const char *name;
        ReceiptModel model;
        int command;
        const char *data;
    };
    // The edges are one unit wide: 999 paid of 1000 is too little to close with 56, and 1 paid is
    // too much to cancel with 57. In the last case 100 would be added with only 50 left below the
    // largest long, so it must be refused before the sum overflows.
    const Case cases[] = {
        {"pay without receipt", {Receipt::None, 0, 0}, 53, "\tP1.00"},
        {"pay on service receipt", {Receipt::Service, 0, 0}, 53, "\tP1.00"},
        {"pay with comma", {Receipt::Fiscal, 1000, 0}, 53, "\tP1,00"},
        {"pay without tab", {Receipt::Fiscal, 1000, 0}, 53, "P1.00"},
        {"pay without amount", {Receipt::Fiscal, 1000, 0}, 53, "\tP"},
        {"close unpaid", {Receipt::Fiscal, 1000, 999}, 56, ""},
        {"close without receipt", {Receipt::None, 0, 0}, 56, ""},
        {"close service as fiscal", {Receipt::Service, 0, 0}, 56, ""},
        {"cancel paid", {Receipt::Fiscal, 1000, 1}, 57, ""},
        {"cancel service", {Receipt::Service, 0, 0}, 57, ""},
        {"close fiscal as service", {Receipt::Fiscal, 0, 0}, 39, ""},
        {"close service without receipt", {Receipt::None, 0, 0}, 39, ""},
        {"pay beyond the counter", {Receipt::Fiscal, 1000, std::numeric_limits<long>::max() - 50}, 53, "\tP1.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Execute works on a copy, so the untouched case still holds the values to compare with.
        ReceiptModel m = c.model;
        auto r = Execute(m, c.command, c.data);
        EXPECT_EQ(r.status, notAllowed);
        EXPECT_EQ(r.data, "");
        EXPECT_EQ(m.receipt, c.model.receipt);
        EXPECT_EQ(m.accumulated, c.model.accumulated);
        EXPECT_EQ(m.paid, c.model.paid);
    }
}

TEST(Registrar, ClosingCommandsEndTheReceipt) {
    struct Case {
        const char *name;
        ReceiptModel model;
        int command;
    };
    // Command 56 takes a receipt paid exactly or beyond, 57 one with nothing paid, and 39 a
    // service receipt. Each resets both amounts, so nothing leaks into the next receipt.
    const Case cases[] = {
        {"close paid fiscal", {Receipt::Fiscal, 1000, 1000}, 56},
        {"close overpaid refund", {Receipt::Refund, 1000, 1500}, 56},
        {"cancel unpaid fiscal", {Receipt::Fiscal, 1000, 0}, 57},
        {"cancel unpaid refund", {Receipt::Refund, 1000, 0}, 57},
        {"close service", {Receipt::Service, 0, 0}, 39},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptModel m = c.model;
        auto r = Execute(m, c.command, "");
        EXPECT_EQ(r.status, Status{});
        EXPECT_EQ(m.receipt, Receipt::None);
        EXPECT_EQ(m.accumulated, 0);
        EXPECT_EQ(m.paid, 0);
    }
}

TEST(Registrar, KeyedPaymentNeedsAnOpenReceipt) {
    const long most = std::numeric_limits<long>::max();
    struct Case {
        const char *name;
        ReceiptModel model;
        long amount;
        bool taken;
        ReceiptModel after;
    };
    // With closing set, 400 + 600 reaches 1000 and ends the receipt, while 400 + 599 leaves it
    // open at 999. The setting itself outlives the receipt. In the last case 11 is one more than
    // fits below the largest long, and the model stays as it was.
    const Case cases[] = {
        {"fiscal", {Receipt::Fiscal, 1000, 100}, 300, true, {Receipt::Fiscal, 1000, 400}},
        {"refund", {Receipt::Refund, 500, 0}, 500, true, {Receipt::Refund, 500, 500}},
        {"covering, without closing on it", {Receipt::Fiscal, 1000, 0}, 1500, true, {Receipt::Fiscal, 1000, 1500}},
        {"covering, closing on it", {Receipt::Fiscal, 1000, 400, true}, 600, true, {Receipt::None, 0, 0, true}},
        {"short, closing on it", {Receipt::Fiscal, 1000, 400, true}, 599, true, {Receipt::Fiscal, 1000, 999, true}},
        {"no receipt", {Receipt::None, 0, 0}, 300, false, {Receipt::None, 0, 0}},
        {"service receipt", {Receipt::Service, 0, 0}, 300, false, {Receipt::Service, 0, 0}},
        {"beyond the counter", {Receipt::Fiscal, 1000, most - 10}, 11, false, {Receipt::Fiscal, 1000, most - 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptModel m = c.model;
        EXPECT_EQ(KeyPayment(m, c.amount), c.taken);
        EXPECT_EQ(m.receipt, c.after.receipt);
        EXPECT_EQ(m.accumulated, c.after.accumulated);
        EXPECT_EQ(m.paid, c.after.paid);
        EXPECT_EQ(m.closeOnFullPayment, c.after.closeOnFullPayment);
    }
}

TEST(Registrar, UnknownCommandIsInvalid) {
    ReceiptModel m{Receipt::Fiscal, 100, 0};
    for (int cmd : {32, 48, 75, 119, 200}) {
        auto r = Execute(m, cmd, "");
        // An unknown command sets 0x02 in the first byte; a known one that is not allowed now sets
        // it in the second.
        EXPECT_EQ(r.status, (Status{0x02, 0, 0, 0, 0, 0})) << cmd;
        EXPECT_EQ(r.data, "");
    }
    EXPECT_EQ(m.receipt, Receipt::Fiscal);
    // Command 107 is known and answers with data, in contrast to the numbers above.
    EXPECT_FALSE(Execute(m, 107, "F").data.empty());
}

}  // namespace
}  // namespace talonar::sim
