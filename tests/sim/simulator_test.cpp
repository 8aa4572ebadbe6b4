/*
 * Runs a simulated registrar on a pseudo-terminal and checks, byte for byte, what it sends back.
 * Nearly every test opens the simulator's device path as a line, writes a request frame, and
 * compares the bytes read with a frame built from the expected sequence number, command, data and
 * status. Receipt state lives in the simulator and carries over from one request to the next, so
 * the order of exchanges inside a test matters. The fault tests first register rules that disturb
 * chosen answers, then check both the bytes on the line and whether the receipt model changed. The
 * last groups run simulators with their own options, covering line speed, large sums, shutdown and
 * terminal ownership.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "line.h"
#include "sim/frames.h"
#include "sim/simulator.h"

namespace talonar::sim {
namespace {

using test::Arrival;
using test::Bytes;
using test::Clock;
using test::Line;
using Status = std::array<std::uint8_t, 6>;
using namespace std::chrono_literals;

// Sets bit 7 in all six bytes, so expected statuses can be written as just the bits of interest:
// {0, 0, 0x08, 0, 0, 0} becomes 80 80 88 80 80 80.
Status WithBase(Status s) {
    for (auto &b : s) b |= 0x80;
    return s;
}

const Status kPlain = WithBase({});
// Command 74 reports this while a fiscal receipt is open. Answers to 76 carry kPlain even then.
const Status kFiscalOpen = WithBase({0, 0, 0x08, 0, 0, 0});

Bytes BytesOf(const std::vector<Arrival> &arrivals) {
    Bytes b;
    for (const auto &a : arrivals) b.push_back(a.byte);
    return b;
}

// Takes the first sequence by value and appends to that copy, so the caller's bytes stay as they
// were.
Bytes Joined(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The simulator must be declared before the line: members are initialised in declaration order and
// the line needs the device path. Destruction runs the other way, so the line goes first.
class SimulatorTest : public ::testing::Test {
protected:
    Simulator sim;
    Line line{sim.devicePath()};

    // A fatal failure here keeps the test body from running against a line that never opened.
    void SetUp() override { ASSERT_TRUE(line.ok()) << sim.devicePath(); }

    // Sends one request and returns whatever arrives, unparsed. Empty bytes mean that nothing came
    // back, which is how the silence tests see their result.
    Bytes exchange(int seq, int command, const std::string &data) {
        EXPECT_TRUE(line.write(BuildRequestFrame(seq, command, data)));
        return line.read();
    }
};

TEST_F(SimulatorTest, DevicePathIsSlaveOfPty) {
    // Searching backwards from position 0 can match only at position 0, so this is a prefix test.
    EXPECT_EQ(sim.devicePath().rfind("/dev/pts/", 0), 0u);
    EXPECT_TRUE(::isatty(line.fd()));
}

TEST_F(SimulatorTest, AnswersEachReceiptState) {
    struct Case {
        const char *name;
        Receipt receipt;
        long accumulated, paid;
        int command;
        const char *data;
        const char *answer;
        Status status;
    };
    // Amounts are in hundredths, so 8595 stands for 85.95. The answer to 76 ends with the
    // accumulated and the paid sum. The 74 rows show the receipt bits: 0x20 in the third byte for
    // service, 0x08 there for fiscal, and for a refund the same 0x08 plus 0x08 in the second byte.
    const Case cases[] = {
        {"no receipt, status", Receipt::None, 0, 0, 74, "X", "0", kPlain},
        {"no receipt, amounts", Receipt::None, 0, 0, 76, "T", "0,0,0,0", kPlain},
        {"service, status", Receipt::Service, 0, 0, 74, "X", "0", WithBase({0, 0, 0x20, 0, 0, 0})},
        {"fiscal, status", Receipt::Fiscal, 8595, 0, 74, "X", "0", WithBase({0, 0, 0x08, 0, 0, 0})},
        {"fiscal, amounts", Receipt::Fiscal, 8595, 1250, 76, "T", "1,1,8595,1250", kPlain},
        {"refund, status", Receipt::Refund, 500, 0, 74, "X", "0", WithBase({0, 0x08, 0x08, 0, 0, 0})},
        {"refund, amounts", Receipt::Refund, 500, 0, 76, "T", "1,1,500,0", kPlain},
        {"item information", Receipt::Fiscal, 500, 0, 107, "F", "F,0,0", kPlain},
        {"unknown command", Receipt::Fiscal, 500, 0, 48, "", "", WithBase({0x02, 0, 0, 0, 0, 0})},
    };
    int seq = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one simulator, so each one overwrites the receipt left by the case
        // before it.
        sim.setReceipt(c.receipt, c.accumulated, c.paid);
        ++seq;
        EXPECT_EQ(exchange(seq, c.command, c.data), BuildAnswerFrame(seq, c.command, c.answer, c.status));
    }
    // Requests are logged in arrival order. Numbering starts at 1 and the log at index 0, so
    // reqs[4] is the request with sequence 5, the "fiscal, amounts" case.
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), std::size(cases));
    EXPECT_EQ(reqs[0].raw, BuildRequestFrame(1, 74, "X"));
    EXPECT_TRUE(reqs[0].valid);
    EXPECT_EQ(reqs[4].seq, 5);
    EXPECT_EQ(reqs[4].command, 76);
    EXPECT_EQ(reqs[4].data, "T");
}

TEST_F(SimulatorTest, EchoesSequenceOfRequest) {
    // 94 and 0 are the two ends of the sequence range; the number after 94 is 0.
    EXPECT_EQ(exchange(94, 76, "T"), BuildAnswerFrame(94, 76, "0,0,0,0", kPlain));
    EXPECT_EQ(exchange(0, 76, "T"), BuildAnswerFrame(0, 76, "0,0,0,0", kPlain));
}

TEST_F(SimulatorTest, CorruptRequestGetsNakAndIsRecorded) {
    auto bad = BuildRequestFrame(3, 76, "T");
    // Flips one bit in the byte before the closing one. Length and framing stay intact, so the
    // simulator takes in a whole frame and then rejects it.
    bad[bad.size() - 2] ^= 0x01;
    ASSERT_TRUE(line.write(bad));
    EXPECT_EQ(line.read(), Bytes{0x15});
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_FALSE(reqs[0].valid);
    // A rejected request is logged too, with its bytes exactly as received, so counts of requests
    // include the damaged ones.
    EXPECT_EQ(reqs[0].raw, bad);
    // The line carries on normally.
    EXPECT_EQ(exchange(4, 76, "T"), BuildAnswerFrame(4, 76, "0,0,0,0", kPlain));
}

TEST_F(SimulatorTest, NoiseBeforeRequestIsSkipped) {
    // None of these bytes is 0x01, the byte a frame starts with, so the noise cannot be taken for
    // the beginning of a request.
    Bytes noisy{0x00, 0xFF, 0x03, 0x15};
    auto req = BuildRequestFrame(1, 76, "T");
    noisy.insert(noisy.end(), req.begin(), req.end());
    ASSERT_TRUE(line.write(noisy));
    EXPECT_EQ(line.read(), BuildAnswerFrame(1, 76, "0,0,0,0", kPlain));
}

TEST_F(SimulatorTest, CutRequestIsForgottenAfterSilence) {
    // LEN 0x30 promises 12 data bytes that never come.
    ASSERT_TRUE(line.write({0x01, 0x30, 0x21, 0x4C}));
    // The pause must outlast the time the simulator waits for the rest of a frame. With a shorter
    // one, the next request would be swallowed as the missing data bytes.
    std::this_thread::sleep_for(1300ms);
    EXPECT_EQ(exchange(2, 76, "T"), BuildAnswerFrame(2, 76, "0,0,0,0", kPlain));
    // The abandoned fragment leaves no log entry, unlike a complete frame with a wrong checksum.
    EXPECT_EQ(sim.requests().size(), 1u);
}

TEST_F(SimulatorTest, PayingAndClosingFiscalReceipt) {
    // A command refused in the current receipt state is answered with 0x02 in the second status
    // byte and empty data.
    const Status notAllowed = WithBase({0, 0x02, 0, 0, 0, 0});
    sim.setReceipt(Receipt::Fiscal, 8595, 0);
    EXPECT_EQ(exchange(1, 56, ""), BuildAnswerFrame(1, 56, "", notAllowed));
    // D gives the sum still due: 8595 - 1250 = 7345.
    EXPECT_EQ(exchange(2, 53, "\tP12.50"), BuildAnswerFrame(2, 53, "D7345", kPlain));
    EXPECT_EQ(sim.paid(), 1250);
    // After a part payment the receipt can be neither cancelled (57) nor closed (56); both
    // refusals leave it open with its sums unchanged.
    EXPECT_EQ(exchange(3, 57, ""), BuildAnswerFrame(3, 57, "", notAllowed));
    EXPECT_EQ(exchange(4, 56, ""), BuildAnswerFrame(4, 56, "", notAllowed));
    // The second payment uses C instead of P and counts towards the same total: 1250 + 7345 =
    // 8595. R gives the excess, here 0.
    EXPECT_EQ(exchange(5, 53, "\tC73.45"), BuildAnswerFrame(5, 53, "R0", kPlain));
    EXPECT_EQ(exchange(6, 76, "T"), BuildAnswerFrame(6, 76, "1,1,8595,8595", kPlain));
    // With default options a full payment leaves the receipt open, as the 76 just above shows. It
    // takes 56 to close it and reset both sums.
    EXPECT_EQ(exchange(7, 56, ""), BuildAnswerFrame(7, 56, "", kPlain));
    EXPECT_EQ(sim.receipt(), Receipt::None);
    EXPECT_EQ(sim.accumulated(), 0);
    EXPECT_EQ(sim.paid(), 0);
}

TEST_F(SimulatorTest, CancellingAndClosingService) {
    sim.setReceipt(Receipt::Refund, 300, 0);
    // 57 succeeds here because nothing has been paid on the refund yet.
    EXPECT_EQ(exchange(1, 57, ""), BuildAnswerFrame(1, 57, "", kPlain));
    EXPECT_EQ(sim.receipt(), Receipt::None);
    sim.setReceipt(Receipt::Service, 0, 0);
    EXPECT_EQ(exchange(2, 39, ""), BuildAnswerFrame(2, 39, "", kPlain));
    EXPECT_EQ(sim.receipt(), Receipt::None);
    // The service receipt was closed by the request before, so a second 39 has nothing to close
    // and is refused.
    EXPECT_EQ(exchange(3, 39, ""), BuildAnswerFrame(3, 39, "", WithBase({0, 0x02, 0, 0, 0, 0})));
}

TEST_F(SimulatorTest, OverrideReplacesDataButModelStillChanges) {
    sim.setReceipt(Receipt::Fiscal, 1000, 0);
    // An override replaces only the data of the answer and stays in force until cleared. Sequence,
    // command and status are still filled in as usual.
    sim.overrideAnswer(76, "1,1");
    sim.overrideAnswer(53, "");
    EXPECT_EQ(exchange(1, 76, "T"), BuildAnswerFrame(1, 76, "1,1", kPlain));
    EXPECT_EQ(exchange(2, 53, "\tP4.00"), BuildAnswerFrame(2, 53, "", kPlain));
    // The payment counted although its answer said nothing about it; the 76 after the overrides
    // are cleared shows the same 400.
    EXPECT_EQ(sim.paid(), 400);
    sim.clearAnswerOverrides();
    EXPECT_EQ(exchange(3, 76, "T"), BuildAnswerFrame(3, 76, "1,1,1000,400", kPlain));
}

TEST_F(SimulatorTest, SlaveOutlivesTheLinksDescriptor) {
    {
        Line other(sim.devicePath());
        ASSERT_TRUE(other.ok());
    }
    // Our line was open throughout; open a fresh one after the other closed.
    Line again(sim.devicePath());
    ASSERT_TRUE(again.write(BuildRequestFrame(1, 76, "T")));
    EXPECT_EQ(again.read(), BuildAnswerFrame(1, 76, "0,0,0,0", kPlain));
}

TEST_F(SimulatorTest, SendRawGoesOutAtOnce) {
    // No request precedes this: the bytes go out unasked and without any framing.
    sim.sendRaw({0x15, 0x41, 0x00});
    EXPECT_EQ(line.read(), (Bytes{0x15, 0x41, 0x00}));
}

TEST_F(SimulatorTest, WaitForRequests) {
    // Nothing has been written yet, so the wait has to run out after 50 ms and report failure.
    EXPECT_FALSE(sim.waitForRequests(1, 50));
    std::thread writer([&] {
        // The delay lets the main thread enter its wait first, so that the request's arrival is
        // what ends the wait.
        std::this_thread::sleep_for(50ms);
        line.write(BuildRequestFrame(1, 76, "T"));
    });
    EXPECT_TRUE(sim.waitForRequests(1, 3000));
    // The thread uses the fixture's line by reference, so it must finish before the test returns.
    writer.join();
    sim.clearRequests();
    EXPECT_TRUE(sim.requests().empty());
}

// ---- faults ----

class FaultTest : public SimulatorTest {
protected:
    // Expected answer for sequence 1 and the receipt opened in SetUp. It no longer fits once a
    // payment has taken effect or another sequence number is used.
    const Bytes good = BuildAnswerFrame(1, 76, "1,1,1000,0", kPlain);
    void SetUp() override {
        SimulatorTest::SetUp();
        sim.setReceipt(Receipt::Fiscal, 1000, 0);
    }
    // Registers a rule and keeps a copy in `rule`. Tests that need further fields edit that copy,
    // clear the faults and register it again. A command of 0 matches every command, and times of
    // -1 never runs out.
    void add(FaultKind kind, int command = 76, int times = 1) {
        FaultRule r;
        r.kind = kind;
        r.command = command;
        r.times = times;
        rule = r;
        sim.addFault(r);
    }
    void addRule() { sim.addFault(rule); }
    FaultRule rule;
};

TEST_F(FaultTest, NakThenNormalAgain) {
    add(FaultKind::Nak);
    EXPECT_EQ(exchange(1, 76, "T"), Bytes{0x15});
    // The rule was good for one request, so repeating the same request with the same sequence
    // number now gets the ordinary answer.
    EXPECT_EQ(exchange(1, 76, "T"), good);
}

TEST_F(FaultTest, SkipLetsTheFirstAnswersPass) {
    rule.kind = FaultKind::Nak;
    rule.command = 76;
    rule.times = 1;
    // Only requests that match the rule use up the skip. The 53 below does not count, the first 76
    // passes, the second gets the NAK, and the third is normal again.
    rule.skip = 1;
    addRule();
    EXPECT_EQ(exchange(1, 53, "\tP1.00"), BuildAnswerFrame(1, 53, "D900", kPlain));  // not its command
    EXPECT_EQ(exchange(2, 76, "T"), BuildAnswerFrame(2, 76, "1,1,1000,100", kPlain));
    EXPECT_EQ(exchange(3, 76, "T"), Bytes{0x15});
    EXPECT_EQ(exchange(4, 76, "T"), BuildAnswerFrame(4, 76, "1,1,1000,100", kPlain));
}

TEST_F(FaultTest, SilenceAndNakLeaveModelAlone) {
    // Both faults drop the command itself: two payments of 1.00 are sent and the paid sum stays 0.
    // The request is logged all the same.
    add(FaultKind::Silence, 53);
    EXPECT_EQ(exchange(1, 53, "\tP1.00"), Bytes{});
    EXPECT_EQ(sim.requests().size(), 1u);
    add(FaultKind::Nak, 53);
    EXPECT_EQ(exchange(2, 53, "\tP1.00"), Bytes{0x15});
    EXPECT_EQ(sim.paid(), 0);
}

TEST_F(FaultTest, BadChecksumChangesOnlyChecksum) {
    add(FaultKind::BadChecksum);
    auto got = exchange(1, 76, "T");
    ASSERT_EQ(got.size(), good.size());
    // The last five bytes are four checksum digits and the closing 0x03, so this compares
    // everything ahead of the checksum.
    EXPECT_TRUE(std::equal(good.begin(), good.end() - 5, got.begin()));
    EXPECT_NE(Bytes(got.end() - 5, got.end() - 1), Bytes(good.end() - 5, good.end() - 1));
    EXPECT_EQ(got.back(), 0x03);
    // The wrong digits stay in the range 0x30 to 0x3F that checksum digits use, so a reader can
    // notice the damage only by working out the sum.
    for (auto it = got.end() - 5; it != got.end() - 1; ++it) EXPECT_TRUE(*it >= 0x30 && *it <= 0x3F);
}

TEST_F(FaultTest, StatusBitsAreOredAndCommandHasNoEffect) {
    add(FaultKind::StatusBits, 53);
    rule.status = {0x01, 0, 0x01, 0, 0x20, 0};
    // Removes the version that add() registered without status bits. Rules are tried in order, so
    // it would otherwise take the request ahead of the edited one.
    sim.clearFaults();
    addRule();
    // The data reads as if the payment had counted (1000 - 500 = 500), yet the paid sum checked
    // next is still 0.
    EXPECT_EQ(exchange(1, 53, "\tP5.00"), BuildAnswerFrame(1, 53, "D500", WithBase({0x01, 0, 0x01, 0, 0x20, 0})));
    EXPECT_EQ(sim.paid(), 0);
}

TEST_F(FaultTest, SplitSendsPiecesWithPauses) {
    add(FaultKind::Split);
    rule.pieceSize = 5;
    rule.pauseMs = 60;
    sim.clearFaults();
    addRule();
    ASSERT_TRUE(line.write(BuildRequestFrame(1, 76, "T")));
    // The argument limits the quiet time after the last byte, not the whole collection, so it has
    // to be longer than the 60 ms pauses between pieces.
    auto got = line.collect(300);
    Bytes bytes;
    int gaps = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        bytes.push_back(got[i].byte);
        // The threshold lies below the 60 ms pause to allow for timing jitter, but far above the
        // spacing of bytes within one piece.
        if (i > 0 && got[i].at - got[i - 1].at >= 40ms) ++gaps;
    }
    EXPECT_EQ(bytes, good);
    // Pieces of five leave one gap fewer than there are pieces. 20 bytes make 4 pieces and 19 / 5
    // = 3 gaps; 21 bytes make 5 pieces and 20 / 5 = 4 gaps.
    EXPECT_EQ(gaps, static_cast<int>((good.size() - 1) / 5));
}

TEST_F(FaultTest, FillerGoesAheadOfAnswer) {
    add(FaultKind::Filler);
    rule.bytes = {0xAA, 0x00, 0x03};
    sim.clearFaults();
    addRule();
    Bytes want{0xAA, 0x00, 0x03};
    want.insert(want.end(), good.begin(), good.end());
    EXPECT_EQ(exchange(1, 76, "T"), want);
}

TEST_F(FaultTest, LateEtxComesAfterPause) {
    add(FaultKind::LateEtx);
    rule.pauseMs = 400;
    sim.clearFaults();
    addRule();
    ASSERT_TRUE(line.write(BuildRequestFrame(1, 76, "T")));
    // Must wait longer than the 400 ms for which the closing byte is held back, or the collection
    // would end without it.
    auto got = line.collect(1000);
    Bytes bytes;
    for (auto &a : got) bytes.push_back(a.byte);
    EXPECT_EQ(bytes, good);
    // Stops here if fewer than two bytes came, since the next line reads the last but one.
    ASSERT_GE(got.size(), 2u);
    EXPECT_GE(got.back().at - got[got.size() - 2].at, 300ms);
}

TEST_F(FaultTest, GarbageInsteadOfAnswer) {
    // Registered for command 0, so the payment below meets it. The garbage takes the answer's
    // place and the payment does not count.
    add(FaultKind::Garbage, 0);
    rule.bytes = {0x01, 0x2B, 0x20};
    sim.clearFaults();
    addRule();
    EXPECT_EQ(exchange(1, 53, "\tP1.00"), (Bytes{0x01, 0x2B, 0x20}));
    EXPECT_EQ(sim.paid(), 0);
}

TEST_F(FaultTest, StreamKeepsLineBusyWithoutGaps) {
    add(FaultKind::Stream);
    rule.pauseMs = 400;
    sim.clearFaults();
    addRule();
    auto start = Clock::now();
    ASSERT_TRUE(line.write(BuildRequestFrame(1, 76, "T")));
    // Ends only after 150 ms without a byte, so reaching the 300 ms mark checked below shows that
    // the stream kept going without such a pause.
    auto got = line.collect(150);
    ASSERT_GT(got.size(), 20u);
    auto longest = 0ms;
    // Finds the longest gap between neighbouring bytes. The cast is needed because std::max wants
    // both arguments of one type and the clock's own duration may be finer.
    for (std::size_t i = 1; i < got.size(); ++i)
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(got[i].at - got[i - 1].at));
    EXPECT_LT(longest, 100ms);
    EXPECT_GE(got.back().at - start, 300ms);
    EXPECT_LT(got.back().at - start, 2000ms);
    for (auto &a : got) EXPECT_EQ(a.byte, 0x55);
}

TEST_F(FaultTest, MuteAndForeignSeqCarryTheCommandOut) {
    struct Case {
        const char *name;
        FaultKind kind;
        long paidBefore;
        int seq, command;
        const char *data;
        Bytes answer;  // what the line carries back
        long paidAfter;
        Receipt receiptAfter;
    };
    // Both faults carry the command out and spoil only the reply: Mute sends nothing, ForeignSeq
    // answers under the next sequence number. That number wraps after 94, so request 94 is
    // answered as 0.
    const Case cases[] = {
        {"mute payment", FaultKind::Mute, 0, 1, 53, "\tP1.00", {}, 100, Receipt::Fiscal},
        {"mute close", FaultKind::Mute, 1000, 2, 56, "", {}, 0, Receipt::None},
        {"foreign seq payment", FaultKind::ForeignSeq, 0, 3, 53, "\tP1.00",
         BuildAnswerFrame(4, 53, "D900", kPlain), 100, Receipt::Fiscal},
        {"foreign seq wraps round", FaultKind::ForeignSeq, 0, 94, 53, "\tP2.50",
         BuildAnswerFrame(0, 53, "D750", kPlain), 250, Receipt::Fiscal},
        {"foreign seq close", FaultKind::ForeignSeq, 1000, 5, 56, "", BuildAnswerFrame(6, 56, "", kPlain), 0,
         Receipt::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.setReceipt(Receipt::Fiscal, 1000, c.paidBefore);
        add(c.kind, c.command);
        EXPECT_EQ(exchange(c.seq, c.command, c.data), c.answer);
        EXPECT_EQ(sim.paid(), c.paidAfter);
        EXPECT_EQ(sim.receipt(), c.receiptAfter);
        // Used up: the next request of the same kind is answered as usual.
        const int next = (c.seq + 1) % 95;
        // Shows that the model really changed: a closed receipt gives all zeros, an open one its
        // 1000 and the new paid sum.
        EXPECT_EQ(exchange(next, 76, "T"),
                  BuildAnswerFrame(next, 76,
                                   c.receiptAfter == Receipt::None ? "0,0,0,0" : "1,1,1000," + std::to_string(c.paidAfter),
                                   kPlain));
    }
}

TEST_F(FaultTest, NakAfterFollowsTheWholeAnswerWithinTheQuietTime) {
    add(FaultKind::NakAfter, 53);
    ASSERT_TRUE(line.write(BuildRequestFrame(1, 53, "\tP1.00")));
    const auto got = line.collect(300);
    const Bytes answer = BuildAnswerFrame(1, 53, "D900", kPlain);
    // Checked with ASSERT because the timing line below indexes the last byte of the answer and
    // needs all of these bytes to be there.
    ASSERT_EQ(BytesOf(got), Joined(answer, {0x15}));
    // The link waits 100 ms of quiet after a frame; the NAK must fall inside.
    EXPECT_LT(got.back().at - got[answer.size() - 1].at, 100ms);
    EXPECT_EQ(sim.paid(), 100) << "the payment was carried out";
    EXPECT_EQ(exchange(2, 53, "\tP1.00"), BuildAnswerFrame(2, 53, "D800", kPlain)) << "used up";
}

TEST_F(FaultTest, LateAnswerComesWholeAfterItsDelayAndLaterAnswersWait) {
    add(FaultKind::LateAnswer, 53);
    rule.pauseMs = 600;
    sim.clearFaults();
    addRule();
    const auto sent = Clock::now();
    ASSERT_TRUE(line.write(BuildRequestFrame(1, 53, "\tP1.00")));
    // The wait ends well before the 600 ms delay, so this shows that the answer is held back and
    // not sent in part.
    EXPECT_EQ(line.read(150), Bytes{});
    // Asked again meanwhile, as a link that gave up would: that answer goes
    // out only behind the late one, and shows the payment made.
    ASSERT_TRUE(line.write(BuildRequestFrame(2, 76, "T")));
    const auto got = line.collect(1000);
    EXPECT_EQ(BytesOf(got),
              Joined(BuildAnswerFrame(1, 53, "D900", kPlain), BuildAnswerFrame(2, 76, "1,1,1000,100", kPlain)));
    ASSERT_FALSE(got.empty());
    // Measured from just before the request was written. The upper bound is loose on purpose, so
    // that a busy machine does not fail the test.
    EXPECT_GE(got.front().at - sent, 600ms);
    EXPECT_LT(got.front().at - sent, 3000ms);
}

TEST_F(FaultTest, NakThenLateAnswerCarriesTheCommandOutAndAnswersWholeAfterThePause) {
    struct Case {
        const char *name;
        int command;
        const char *data;
        long paidBefore;
        Bytes answer;          // the late one, after the NAK
        const char *amounts;   // 76 asked meanwhile, answered behind it
        long paidAfter;
        Receipt receiptAfter;
    };
    // In both cases the command takes effect before its late answer goes out, so the 76 sent
    // during the pause already sees the result: 100 paid, or no receipt at all.
    const Case cases[] = {
        {"payment", 53, "\tP1.00", 0, BuildAnswerFrame(1, 53, "D900", kPlain), "1,1,1000,100", 100,
         Receipt::Fiscal},
        {"close", 56, "", 1000, BuildAnswerFrame(1, 56, "", kPlain), "0,0,0,0", 0, Receipt::None},
    };
    constexpr auto pause = 500ms;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.setReceipt(Receipt::Fiscal, 1000, c.paidBefore);
        add(FaultKind::NakThenLate, c.command);
        rule.pauseMs = static_cast<int>(pause.count());
        sim.clearFaults();
        addRule();
        const auto sent = Clock::now();
        ASSERT_TRUE(line.write(BuildRequestFrame(1, c.command, c.data)));
        // 150 ms of quiet ends this collection long before the 500 ms pause is over, so a correct
        // run yields the NAK and nothing else.
        const auto nak = line.collect(150);
        ASSERT_EQ(BytesOf(nak), Bytes{0x15}) << "the NAK alone first";
        EXPECT_LT(nak.front().at - sent, pause / 2);
        // Asked again meanwhile, as a link that gave up after the NAK would.
        ASSERT_TRUE(line.write(BuildRequestFrame(2, 76, "T")));
        const auto got = line.collect(1000);
        EXPECT_EQ(BytesOf(got), Joined(c.answer, BuildAnswerFrame(2, 76, c.amounts, kPlain)));
        ASSERT_FALSE(got.empty());
        EXPECT_GE(got.front().at - sent, pause);
        EXPECT_LT(got.front().at - sent, 3000ms);
        EXPECT_EQ(sim.paid(), c.paidAfter);
        EXPECT_EQ(sim.receipt(), c.receiptAfter);
        EXPECT_EQ(line.read(300), Bytes{}) << "nothing more: no second NAK or answer";
    }
}

TEST_F(FaultTest, KeyedPaymentShowsInTheNextAnswerNotInTheOneItFollowed) {
    struct Step {
        int command;
        const char *data;
        std::string answer;
        Status status;
    };
    struct Case {
        const char *name;
        Receipt receipt;
        int command, skip;
        std::vector<Step> steps;
        long paidAfter;
    };
    // The keyed sum is credited after the matching answer has been made up, so that answer shows
    // the old state and the next one the new. With skip 1 the second 76 still reads 0 and the
    // third reads 300. With no receipt open the sum is dropped.
    const Case cases[] = {
        {"after the analysis' last 74", Receipt::Fiscal, 74, 0,
         {{76, "T", "1,1,1000,0", kPlain}, {74, "X", "0", kFiscalOpen}, {76, "T", "1,1,1000,300", kPlain}}, 300},
        {"after the second 76", Receipt::Fiscal, 76, 1,
         {{76, "T", "1,1,1000,0", kPlain},
          {76, "T", "1,1,1000,0", kPlain},
          {76, "T", "1,1,1000,300", kPlain},
          {76, "T", "1,1,1000,300", kPlain}},
         300},
        {"no receipt to pay", Receipt::None, 76, 0,
         {{76, "T", "0,0,0,0", kPlain}, {76, "T", "0,0,0,0", kPlain}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.setReceipt(c.receipt, c.receipt == Receipt::None ? 0 : 1000, 0);
        // Resets the rule so that no field set for the previous case carries over.
        rule = {};
        rule.kind = FaultKind::Keyed;
        rule.command = c.command;
        rule.skip = c.skip;
        rule.times = 1;
        rule.amount = 300;
        addRule();
        int seq = 0;
        for (const auto &step : c.steps) {
            ++seq;
            EXPECT_EQ(exchange(seq, step.command, step.data), BuildAnswerFrame(seq, step.command, step.answer, step.status))
                << "step " << seq;
        }
        EXPECT_EQ(sim.paid(), c.paidAfter);
    }
}

TEST_F(FaultTest, AnswerDataReplacesOneAnswerAndTheCommandStillTakesEffect) {
    rule.kind = FaultKind::AnswerData;
    rule.command = 76;
    // The first 76 uses up the skip and the 53 in between does not count, so the replaced answer
    // is the one to request 3.
    rule.skip = 1;
    rule.times = 1;
    rule.data = "1,1";
    addRule();
    // Starts from defaults, or the skip and data of the first rule would pass into the second.
    rule = {};
    rule.kind = FaultKind::AnswerData;
    rule.command = 53;
    rule.times = 1;
    addRule();  // empty data
    EXPECT_EQ(exchange(1, 76, "T"), BuildAnswerFrame(1, 76, "1,1,1000,0", kPlain));
    EXPECT_EQ(exchange(2, 53, "\tP1.00"), BuildAnswerFrame(2, 53, "", kPlain));
    EXPECT_EQ(sim.paid(), 100);
    EXPECT_EQ(exchange(3, 76, "T"), BuildAnswerFrame(3, 76, "1,1", kPlain));
    EXPECT_EQ(exchange(4, 76, "T"), BuildAnswerFrame(4, 76, "1,1,1000,100", kPlain));
    EXPECT_EQ(exchange(5, 53, "\tP1.00"), BuildAnswerFrame(5, 53, "D800", kPlain));
}

TEST_F(FaultTest, RulesMatchCommandAndCountDown) {
    // Rules are tried in the order they were added, so 53 meets its two NAKs before it falls
    // through to the silence.
    add(FaultKind::Nak, 53, 2);
    add(FaultKind::Silence, 0, -1);
    // 76 passes the first rule and meets the catch-all silence.
    EXPECT_EQ(exchange(1, 76, "T"), Bytes{});
    EXPECT_EQ(exchange(2, 53, "\tP1.00"), Bytes{0x15});
    EXPECT_EQ(exchange(3, 53, "\tP1.00"), Bytes{0x15});
    EXPECT_EQ(exchange(4, 53, "\tP1.00"), Bytes{});  // first rule used up
    sim.clearFaults();
    EXPECT_EQ(exchange(1, 76, "T"), good);
}

// ---- receipt model options ----

TEST(SimulatorModel, FullPaymentClosesTheReceiptWhenAsked) {
    struct Case {
        const char *name;
        Receipt receipt;
        long accumulated, paid;
        const char *payment;
        const char *answer;
        bool closes;
        Status openStatus;  // 74's while the receipt stays open
    };
    // The second case stops one unit short: 1000 - 400 - 599 = 1, so the receipt stays open.
    // Paying 600 instead gives R0 and closes it, and 700 on a refund of 500 closes it with an
    // excess of 200.
    const Case cases[] = {
        {"partial payment", Receipt::Fiscal, 1000, 0, "\tP4.00", "D600", false, kFiscalOpen},
        {"last payment short by a kopeck", Receipt::Fiscal, 1000, 400, "\tP5.99", "D1", false, kFiscalOpen},
        {"exact payment", Receipt::Fiscal, 1000, 400, "\tP6.00", "R0", true, {}},
        {"refund overpaid", Receipt::Refund, 500, 0, "\tC7.00", "R200", true, {}},
    };
    Simulator sim(Options{.closeOnFullPayment = true});
    Line line(sim.devicePath());
    ASSERT_TRUE(line.ok());
    auto exchange = [&](int seq, int command, const char *data) {
        EXPECT_TRUE(line.write(BuildRequestFrame(seq, command, data)));
        return line.read();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.setReceipt(c.receipt, c.accumulated, c.paid);  // keeps closing on full payment
        EXPECT_EQ(exchange(1, 53, c.payment), BuildAnswerFrame(1, 53, c.answer, kPlain));
        if (c.closes) {
            EXPECT_EQ(exchange(2, 76, "T"), BuildAnswerFrame(2, 76, "0,0,0,0", kPlain));
            EXPECT_EQ(exchange(3, 74, "X"), BuildAnswerFrame(3, 74, "0", kPlain));
            EXPECT_EQ(sim.receipt(), Receipt::None);
        } else {
            const std::string amounts = "1,1," + std::to_string(c.accumulated) + "," + std::to_string(sim.paid());
            EXPECT_EQ(exchange(2, 76, "T"), BuildAnswerFrame(2, 76, amounts, kPlain));
            EXPECT_EQ(exchange(3, 74, "X"), BuildAnswerFrame(3, 74, "0", c.openStatus));
            EXPECT_EQ(sim.receipt(), c.receipt);
        }
    }
    // A keyed payment that covers the receipt closes it as well.
    sim.setReceipt(Receipt::Fiscal, 1000, 400);
    FaultRule keyed;
    keyed.kind = FaultKind::Keyed;
    keyed.command = 74;
    keyed.times = 1;
    keyed.amount = 600;
    sim.addFault(keyed);
    // 400 + 600 covers the 1000, but the credit follows this answer, so 74 still reports an open
    // receipt and only the next request finds it gone.
    EXPECT_EQ(exchange(4, 74, "X"), BuildAnswerFrame(4, 74, "0", kFiscalOpen));
    EXPECT_EQ(exchange(5, 76, "T"), BuildAnswerFrame(5, 76, "0,0,0,0", kPlain));
}

TEST(SimulatorModel, ThirtyMillionPassesThroughModelAndAnswers) {
    // These sums do not fit a signed 32-bit integer, whose limit is 2147483647. 3000000000 -
    // 2000000000 leaves 1000000000, and paying 1000000001 more gives an excess of 1.
    Simulator sim({Receipt::Fiscal, 3000000000L, 0});
    Line line(sim.devicePath());
    ASSERT_TRUE(line.ok());
    const std::pair<const char *, const char *> steps[] = {
        {"\tP20000000.00", "D1000000000"},
        {"\tP10000000.01", "R1"},
    };
    int seq = 0;
    for (const auto &[payment, answer] : steps) {
        ++seq;
        line.write(BuildRequestFrame(seq, 53, payment));
        EXPECT_EQ(line.read(), BuildAnswerFrame(seq, 53, answer, kPlain)) << payment;
    }
    line.write(BuildRequestFrame(3, 76, "T"));
    EXPECT_EQ(line.read(), BuildAnswerFrame(3, 76, "1,1,3000000000,3000000001", kPlain));
    EXPECT_EQ(sim.paid(), 3000000001L);
}

// ---- the device going away ----

bool ReadFails(const Line &line) {
    pollfd p{line.fd(), POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    std::uint8_t b;
    ssize_t n = ::read(line.fd(), &b, 1);
    return n == 0 || (n < 0 && errno == EIO);
}

TEST_F(SimulatorTest, VanishMakesReadsFail) {
    sim.vanish();
    EXPECT_TRUE(ReadFails(line));
    sim.vanish();  // twice is harmless
}

TEST_F(SimulatorTest, VanishAfterRequestAnswersNothing) {
    // With true the simulator waits for one more request, logs it, and then goes away without
    // answering.
    sim.vanish(true);
    EXPECT_EQ(exchange(1, 76, "T"), Bytes{});
    EXPECT_TRUE(ReadFails(line));
    ASSERT_EQ(sim.requests().size(), 1u);
    EXPECT_EQ(sim.requests()[0].command, 76);
}

// At its one rate the registrar answers as ever; at any other the request
// was not understood: nothing takes effect and whatever would have gone back
// (a fault's too) arrives garbled. The rate is the one the link's own
// descriptor set on the line.
TEST(SimulatorSpeed, AnswersOnlyAtItsRate) {
    const Bytes strayFrame = {0x01, 0xE6, 0x03};
    // Builds what a line at the wrong rate should deliver: a fixed three-byte prefix, then each
    // intended byte XORed with 0xA5. A NAK, 0x15, arrives as 01 E6 03 B0.
    auto garbled = [&](const Bytes &bytes) {
        Bytes out = strayFrame;
        for (std::uint8_t b : bytes) out.push_back(static_cast<std::uint8_t>(b ^ 0xA5));
        return out;
    };
    Simulator sim(Options{.receipt = Receipt::Fiscal, .accumulated = 8595, .onlySpeed = 57600});
    {
        Line wrong(sim.devicePath(), B9600);
        ASSERT_TRUE(wrong.ok());
        wrong.write(BuildRequestFrame(1, 53, "\tP10.00"));
        // The garbled answer is worked out as if the payment had counted, 8595 - 1000 = 7595,
        // while the model stays untouched.
        EXPECT_EQ(wrong.read(), garbled(BuildAnswerFrame(1, 53, "D7595", kPlain)));
        EXPECT_EQ(sim.paid(), 0) << "a request at the wrong rate takes no effect";

        FaultRule nak, silence;
        nak.kind = FaultKind::Nak;
        nak.times = 1;
        silence.kind = FaultKind::Silence;
        silence.times = 1;
        // Order matters: the NAK rule takes request 2 and is used up, which leaves the silence for
        // request 3.
        sim.addFault(nak);
        sim.addFault(silence);
        wrong.write(BuildRequestFrame(2, 76, "T"));
        EXPECT_EQ(wrong.read(), garbled({0x15})) << "a NAK, garbled";
        wrong.write(BuildRequestFrame(3, 76, "T"));
        EXPECT_EQ(wrong.read(400), Bytes{}) << "silence stays silence";
    }
    // Speed belongs to the terminal, not to one descriptor, so the wrong-speed line is confined to
    // the block above and is gone before this one sets its own.
    Line right(sim.devicePath(), B57600);
    ASSERT_TRUE(right.ok());
    right.write(BuildRequestFrame(4, 53, "\tP10.00"));
    EXPECT_EQ(right.read(), BuildAnswerFrame(4, 53, "D7595", kPlain));
    EXPECT_EQ(sim.paid(), 1000);
}

TEST(Simulator, StartsWithOptionsAndStopsPromptly) {
    auto start = Clock::now();
    {
        Simulator sim({Receipt::Refund, 700, 100});
        EXPECT_EQ(sim.receipt(), Receipt::Refund);
        EXPECT_EQ(sim.accumulated(), 700);
        EXPECT_EQ(sim.paid(), 100);
        FaultRule stream;
        stream.kind = FaultKind::Stream;
        // The stream would run for a minute, so the three-second limit below holds only if the
        // destructor cuts it short.
        stream.pauseMs = 60000;
        sim.addFault(stream);
        Line line(sim.devicePath());
        line.write(BuildRequestFrame(1, 76, "T"));
        // Makes sure the request has arrived before the scope ends; otherwise the simulator might
        // stop while idle and prove nothing.
        ASSERT_TRUE(sim.waitForRequests(1, 2000));
    }
    EXPECT_LT(Clock::now() - start, 3s);
}

// A session leader that opens the line without O_NOCTTY, as Wine's server
// does: whether it took the line as its controlling terminal, and whether it
// was hung up when the simulator ended.
struct LeaderSeen {
    bool tookTerminal;
    bool hungUp;
};

// Written by the signal handler, hence the volatile sig_atomic_t, a type that a handler may set.
volatile std::sig_atomic_t gHungUp = 0;

// Forks a child that becomes a session leader and opens the line. One pipe carries its two
// findings back, the other tells it when the simulator has ended. The two sides move in lockstep:
// child opens and reports, parent destroys the simulator and gives the go-ahead, child reports
// whether it was hung up.
LeaderSeen OpenAsSessionLeader(bool ownTerminal) {
    int toChild[2], toParent[2];
    EXPECT_EQ(::pipe(toChild), 0);
    EXPECT_EQ(::pipe(toParent), 0);
    // Held by pointer so that it can be destroyed midway, while the child still has the line open.
    auto sim = std::make_unique<Simulator>(Options{.ownTerminal = ownTerminal});
    const std::string path = sim->devicePath();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing of the simulator's may stay open here (its master least of all).
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != toChild[0] && fd != toParent[1]) ::close(fd);
        // The handler has to be in place before the line is opened, because the default action of
        // SIGHUP would end the child before it could report.
        struct sigaction sa {};
        sa.sa_handler = [](int) { gHungUp = 1; };
        ::sigaction(SIGHUP, &sa, nullptr);
        ::setsid();
        // The child leads a new session with no controlling terminal, so an open without O_NOCTTY
        // can acquire one.
        const int fd = ::open(path.c_str(), O_RDWR);
        // tcgetsid gives this session's id only if the line is its controlling terminal; otherwise
        // it fails with -1, which never equals a session id.
        char seen[2] = {static_cast<char>(fd >= 0 && ::tcgetsid(fd) == ::getsid(0)), 0};
        [[maybe_unused]] auto w = ::write(toParent[1], seen, 1);
        char go;
        // The handler is installed without SA_RESTART, so a hang-up may end this read early. The
        // flag is already set by then, and the report stays right.
        [[maybe_unused]] auto r = ::read(toChild[0], &go, 1);  // the simulator has ended
        seen[1] = static_cast<char>(gHungUp);
        w = ::write(toParent[1], seen + 1, 1);
        ::_exit(0);
    }
    char took = 0, hung = 0;
    // Blocks until the child has tried to open the line, so the simulator cannot disappear before
    // that.
    EXPECT_EQ(::read(toParent[0], &took, 1), 1);
    sim.reset();
    std::this_thread::sleep_for(50ms);  // a hang-up signal arrives at once
    // The parent still holds the read end of this pipe, so the write cannot raise SIGPIPE even if
    // a hang-up has already let the child finish.
    EXPECT_EQ(::write(toChild[1], "g", 1), 1);
    EXPECT_EQ(::read(toParent[0], &hung, 1), 1);
    ::waitpid(pid, nullptr, 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
    return {took != 0, hung != 0};
}

TEST(SimulatorTerminal, OwnTerminalKeepsAnotherSessionFromTakingTheLine) {
    // The plain run shows that the child does take the line and does get hung up, so the two false
    // results below come from the option and not from the setup.
    const LeaderSeen plain = OpenAsSessionLeader(false);
    EXPECT_TRUE(plain.tookTerminal);
    EXPECT_TRUE(plain.hungUp);
    const LeaderSeen owned = OpenAsSessionLeader(true);
    EXPECT_FALSE(owned.tookTerminal);
    EXPECT_FALSE(owned.hungUp);
}

TEST(SimulatorTerminal, LineServesAndVanishesWithItsOwnTerminal) {
    Simulator sim(Options{.ownTerminal = true});
    {
        Line line(sim.devicePath());
        ASSERT_TRUE(line.ok());
        ASSERT_TRUE(line.write(BuildRequestFrame(1, 76, "T")));
        EXPECT_EQ(line.read(), BuildAnswerFrame(1, 76, "0,0,0,0", kPlain));
        // The line is still open here, so its reads have to start failing although a descriptor
        // remains in use.
        sim.vanish();
        EXPECT_TRUE(ReadFails(line)) << "the holder must not keep the line alive";
    }
}

}  // namespace
}  // namespace talonar::sim
