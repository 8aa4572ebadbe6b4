// The journal of operations in a folder of its own: what it keeps, what
// the next program settles from it, and what a power cut or a second
// writer leaves.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/journal.h"
#include "link/command_codes.h"
#include "link/link.h"

namespace talonar::core {
namespace {

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = (std::filesystem::temp_directory_path() / "talonar-journal-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder_.data()), nullptr);
        std::string problem;
        ASSERT_TRUE(journal_.OpenIn(folder_, &problem)) << problem;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A payment of `kopecks` sent on `device` with the reference `before`.
    std::string Paid(const std::string &device, std::int64_t kopecks, Totals before) {
        std::string problem;
        const auto id = journal_.Sent({link::CodeReceiptTotal, device, 19200, before, kopecks, 'D'}, &problem);
        EXPECT_TRUE(id) << problem;
        return id.value_or("");
    }
    static Journal::Sending Change(std::int32_t command, const std::string &device) {
        Journal::Sending sending;
        sending.command = command;
        sending.device = device;
        sending.speed = 19200;
        return sending;
    }
    static Amounts Read(const char *transaction, std::int64_t accumulated, std::int64_t paid) {
        Amounts a;
        a.accumulated = accumulated;
        a.paid = paid;
        a.transactionClosed = std::string(transaction) == "0";
        return a;
    }

    std::string folder_;
    Journal journal_;
};

// What the next read of the same device's amounts makes of a payment whose
// outcome nobody learned.
TEST_F(JournalTest, PendingPaymentIsSettledFromTheAmountsReadNext) {
    struct Case {
        const char *name;
        Amounts after;
        const char *outcome;
        bool known;
    };
    const Case cases[] = {
        {"paid grew by the amount", Read("1", 10000, 6000), "confirmed", true},
        {"paid as before, receipt open", Read("1", 10000, 5000), "not_paid", true},
        {"paid grew by another amount", Read("1", 10000, 5500), "unknown", false},
        {"receipt closed, amounts gone", Read("0", 0, 0), "unknown", false},
        {"another receipt", Read("1", 20000, 5000), "unknown", false},
        {"no paid amount", Amounts{}, "unknown", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = Paid("/dev/ttyUSB0", 1000, {10000, 5000});
        Paid("/dev/ttyUSB1", 700, {10000, 5000});  // another device's stays
        const auto settled = SettlePending(journal_, "/dev/ttyUSB0", c.after, std::nullopt);
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_EQ(settled[0].pending.id, id);
        EXPECT_EQ(settled[0].pending.kopecks, 1000);
        EXPECT_EQ(settled[0].pending.letter, 'D');
        EXPECT_STREQ(SettledOutcomeName(settled[0].outcome), c.outcome);
        // Settled for good: told once; unknown: told again next time.
        EXPECT_EQ(SettlePending(journal_, "/dev/ttyUSB0", c.after, std::nullopt).size(), c.known ? 0u : 1u);
        // Out of the way for the next row.
        journal_.Outcome(id, journal_outcome::kNotPaid, journal_by::kAnswer);
        EXPECT_TRUE(journal_.PendingOn("/dev/ttyUSB0").empty());
        EXPECT_FALSE(journal_.PendingOn("/dev/ttyUSB1").empty());
    }
}

// An outcome recorded as known is no longer pending; an unknown one is.
TEST_F(JournalTest, OnlyMissingOrUnknownOutcomesArePending) {
    const std::string known = Paid("COM1", 100, {1000, 0});
    const std::string unknown = Paid("COM1", 200, {1000, 0});
    const std::string missing = Paid("COM1", 300, {1000, 0});
    journal_.Outcome(known, journal_outcome::kPaid, journal_by::kAnswer);
    journal_.Outcome(unknown, journal_outcome::kUnknown, journal_by::kAmounts);
    const auto pending = journal_.PendingOn("COM1");
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, unknown);
    EXPECT_EQ(pending[0].outcome, journal_outcome::kUnknown);
    EXPECT_EQ(pending[1].id, missing);
    EXPECT_EQ(pending[1].outcome, "");
}

// A close or a cancellation is settled from the registrar status read with it.
TEST_F(JournalTest, PendingChangeIsSettledFromTheStatus) {
    struct Case {
        std::int32_t command;
        std::uint32_t flags;
        const char *outcome;
    };
    const Case cases[] = {
        {link::CodeCloseFiscalReceipt, 0, "done"},
        {link::CodeCloseFiscalReceipt, FlagFiscalReceiptOpen, "refused"},
        {link::CodeCancelReceipt, 0, "done"},
        {link::CodeCloseNonFiscalReceipt, FlagNonFiscalReceiptOpen, "refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        std::string problem;
        ASSERT_TRUE(journal_.Sent(Change(c.command, "COM2"), &problem));
        EXPECT_EQ(SettlePending(journal_, "COM2", Amounts{}, std::nullopt).size(), 1u);  // no status: unknown
        const auto settled = SettlePending(journal_, "COM2", Amounts{}, c.flags);
        ASSERT_EQ(settled.size(), 1u);
        EXPECT_STREQ(SettledOutcomeName(settled[0].outcome), c.outcome);
        EXPECT_TRUE(journal_.PendingOn("COM2").empty());
    }
}

// A power cut in the middle of a record: the torn line is skipped with a
// note, and what follows starts a line of its own.
TEST_F(JournalTest, TornLastLineIsSkippedWithANote) {
    Paid("COM1", 100, {1000, 0});
    {
        std::ofstream file(journal_.Path(), std::ios::app | std::ios::binary);
        file << "2027-01-02 10:00:00; запись=отправлено; номер=torn; команда=53; устрой";
    }
    Journal next;
    std::string problem;
    ASSERT_TRUE(next.OpenIn(folder_, &problem)) << problem;
    const std::string id = Paid("COM1", 200, {1000, 100});
    int torn = 0;
    const auto records = next.Last(100, &torn);
    EXPECT_EQ(torn, 1);
    const auto note = std::find_if(records.begin(), records.end(), [](const std::string &r) {
        return r.find("запись=неполная запись пропущена") != std::string::npos;
    });
    EXPECT_NE(note, records.end());
    const auto pending = next.PendingOn("COM1");
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1].id, id);
}

// Two programs writing at once: every line stays whole.
TEST_F(JournalTest, TwoWritersNeverMixTheirLines) {
    constexpr int kEach = 200;
    auto write = [&](const char *device) {
        Journal own;
        std::string problem;
        ASSERT_TRUE(own.OpenIn(folder_, &problem));
        for (int i = 0; i < kEach; ++i) ASSERT_TRUE(own.Sent(Change(link::CodeCancelReceipt, device), &problem));
    };
    std::thread a(write, "/dev/ttyA"), b(write, "/dev/ttyB");
    a.join();
    b.join();
    int torn = 0;
    journal_.Last(100000, &torn);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(journal_.PendingOn("/dev/ttyA").size(), static_cast<std::size_t>(kEach));
    EXPECT_EQ(journal_.PendingOn("/dev/ttyB").size(), static_cast<std::size_t>(kEach));
}

// Bounded: past its size the journal rolls over into one previous file,
// whose pending commands still count.
TEST_F(JournalTest, RollsOverIntoOnePreviousFile) {
    const std::string first = Paid("COM3", 100, {1000, 0});
    const std::string padding(1000, 'x');
    while (std::filesystem::file_size(journal_.Path()) <= Journal::kMaxBytes)
        journal_.Note("заметка", {{"текст", padding}});
    journal_.Note("заметка", {});
    EXPECT_TRUE(std::filesystem::exists(journal_.PreviousPath()));
    EXPECT_LT(std::filesystem::file_size(journal_.Path()), Journal::kMaxBytes);
    const auto pending = journal_.PendingOn("COM3");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, first);
}

// A value with the record's own separators reads back as written.
TEST_F(JournalTest, DeviceNamesWithSeparatorsReadBack) {
    const std::string device = "/dev/serial/by-id/usb-Odd;Name_100%-if00\nx";
    Paid(device, 100, {1000, 0});
    EXPECT_EQ(journal_.PendingOn(device).size(), 1u);
    EXPECT_TRUE(journal_.PendingOn("/dev/serial/by-id/usb-Odd").empty());
}

}  // namespace
}  // namespace talonar::core
