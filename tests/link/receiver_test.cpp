#include <cstring>

#include "link_test_util.h"

namespace talonar::link::test {
namespace {

const Bytes NoDataAnswer{0x01, 0x2B, 0x22, 0x4A, 0x04, 0x40, 0x40, 0x40, 0x40,
                         0x40, 0x40, 0x05, 0x30, 0x32, 0x32, 0x30, 0x03};
const Bytes ThreeCharAnswer{0x01, 0x2E, 0x23, 0x4C, 0x30, 0x2C, 0x31, 0x04, 0x40, 0x40,
                            0x40, 0x40, 0x40, 0x40, 0x05, 0x30, 0x32, 0x3B, 0x33, 0x03};

struct RxExpect {
    std::uint8_t complete;
    std::uint8_t state;
    std::string data;
    std::uint32_t sum;
    std::int32_t checksum;
    std::uint8_t marks;
};

struct RxCase {
    const char *name;
    Bytes bytes;
    RxExpect expect;
    // The request the bytes answer: SEQ byte and command.
    std::uint8_t seq = 0x22;
    int command = 74;
};

void PrintTo(const RxCase &c, std::ostream *os) { *os << c.name; }


class ReceiverTable : public LinkFixture, public ::testing::WithParamInterface<RxCase> {};

TEST_P(ReceiverTable, LeavesExpectedFields) {
    const RxCase &c = GetParam();
    BeginWithSeq(c.command, c.seq);
    Feed(c.bytes);
    EXPECT_EQ(State.Complete, c.expect.complete);
    EXPECT_EQ(State.RxState, c.expect.state);
    EXPECT_EQ(std::string(State.RxData), c.expect.data);
    EXPECT_EQ(State.RxSum, c.expect.sum);
    EXPECT_EQ(State.RxChecksum, c.expect.checksum);
    EXPECT_EQ(State.ProtocolErrors, c.expect.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ReceiverTable,
    ::testing::Values(
        RxCase{"NoData", NoDataAnswer, {1, RxAwaitSoh, "", 0x220, 0x220, 0}},
        RxCase{"ThreeChars", ThreeCharAnswer, {1, RxAwaitSoh, "0,1", 0x2B3, 0x2B3, 0}, 0x23, 76},
        RxCase{"BytesBeforeSoh", Concat({{0x55, 0xFF, 0x00, 0x04}, ThreeCharAnswer}),
               {1, RxAwaitSoh, "0,1", 0x2B3, 0x2B3, 0}, 0x23, 76},
        // A second 0x01 starts over; the first frame's bytes are forgotten.
        RxCase{"SohInsideFrame", Concat({{0x01, 0x2E, 0x23, 0x4C, 0x39}, ThreeCharAnswer}),
               {1, RxAwaitSoh, "0,1", 0x2B3, 0x2B3, 0}, 0x23, 76},
        // 0x04 and 0x05 inside the data are data.
        RxCase{"ControlBytesInData",
               AnswerFrame(0x22, 0x4A, std::string("\x04\x05\x02", 3), {0x40, 0x40, 0x40, 0x40, 0x40, 0x40}),
               {1, RxAwaitSoh, "\x04\x05\x02", 0x22E, 0x22E, 0}},
        RxCase{"NakAlone", {0x15}, {1, RxAwaitSoh, "", 0, 0, MarkNak}},
        // The byte after the checksum is not 0x03: dropped, not complete.
        RxCase{"BadTailByte", Concat({Bytes(NoDataAnswer.begin(), NoDataAnswer.end() - 1), {0x30}}),
               {0, RxAwaitSoh, "", 0x220, 0x220, 0}},
        // Checksum characters outside 0x30..0x3F fold in without a test.
        RxCase{"ChecksumFold",
               {0x01, 0x2B, 0x22, 0x4A, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x05, 0x41, 0x30,
                0x30, 0x2F, 0x03},
               {1, RxAwaitSoh, "", 0x220, 0x10FFF, 0}},
        // A 0x03 after a NAK replaces the NAK mark.
        RxCase{"EtxAfterNak", {0x15, 0x03}, {1, RxAwaitSoh, "", 0, 0, MarkStrayEtx}},
        RxCase{"LenTooSmall", {0x01, 0x2A, 0x03}, {1, RxAwaitSoh, "", 0, 0, MarkStrayEtx}}),
    [](const auto &info) { return info.param.name; });

TEST_F(LinkFixture, ReceiverKeepsStatusBytesAsReceived) {
    Begin(74, "X");
    const std::uint8_t status[6] = {0x81, 0x02, 0xA8, 0xFF, 0x00, 0x7F};
    Feed(AnswerFrame(CurrentSeq(), 74, "", status));
    EXPECT_EQ(0, std::memcmp(State.RxStatus, status, 6));
}

TEST_F(LinkFixture, DeclaredLengthBeyondTheAreaIsDropped) {
    Begin(74, "X");
    // LEN 0x8A is the longest the area holds; 0x8B would need 96 characters.
    Bytes longest = AnswerFrame(74, std::string(95, 'Z'));
    Feed(longest);
    EXPECT_EQ(State.Complete, 1);
    EXPECT_EQ(std::strlen(State.RxData), 95u);

    Begin(74, "X");
    Bytes tooLong{SOH, 0x8B, CurrentSeq(), 74};
    tooLong.insert(tooLong.end(), 200, 'Q');
    Feed(tooLong);
    EXPECT_EQ(State.RxState, RxAwaitSoh);
    EXPECT_EQ(State.RxData[0], '\0');
    EXPECT_EQ(State.RxData[95], '\0');
}

TEST_F(LinkFixture, EtxInsideDataEndsTheTextAfterTheBytesReceived) {
    Begin(74, "X");
    Feed(AnswerFrame(74, "ABCDEFGHIJ"));  // leaves older bytes in the area
    Begin(74, "X");
    Feed({SOH, 0x2B + 10, CurrentSeq(), 74, 'x', 'y', ETX});
    EXPECT_EQ(State.Complete, 1);
    EXPECT_STREQ(State.RxData, "xy");
}

TEST_F(LinkFixture, UnfinishedFrameCarriesOverIntoTheNextWait) {
    // The first wait ends with the receiver among the status bytes; the
    // next wait's first bytes continue there, and its own 0x01 restarts.
    const Bytes frame = ThreeCharAnswer;
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        ResetForTesting();
        Begin(76, "T");
        Feed(Bytes(frame.begin(), frame.begin() + cut));
        Begin(76, "T");
        Feed(Bytes(frame.begin() + cut, frame.end()));
        EXPECT_EQ(State.RxSum, 0x2B3u) << "cut at " << cut;
        // A frame whose 0x01 came before this command is not its answer:
        // read through and dropped, the wait goes on.
        EXPECT_EQ(State.Complete, 0) << "cut at " << cut;
        EXPECT_EQ(Decode().ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer)) << "cut at " << cut;
    }
}

// Frames that answer another request: whole, with a right checksum, but
// another SEQ or CMD. They must change nothing the command reports.
struct ForeignCase {
    const char *name;
    // Built for a request of command 53 whose SEQ is `own`.
    Bytes (*bytes)(std::uint8_t own);
    std::uint32_t flags;
    std::string text;
    std::uint8_t status0;  // StatusBytes[0] as reported
};

void PrintTo(const ForeignCase &c, std::ostream *os) { *os << c.name; }

const std::uint8_t kOwnStatus[6] = {0x80, 0x80, 0x88, 0x80, 0x80, 0x80};   // a fiscal receipt open
const std::uint8_t kOtherStatus[6] = {0xA1, 0x82, 0xA0, 0x80, 0x80, 0x80};  // errors, another receipt

Bytes Own(std::uint8_t seq) { return AnswerFrame(seq, 53, "D1000", kOwnStatus); }
Bytes OtherSeq(std::uint8_t seq) {
    return AnswerFrame(static_cast<std::uint8_t>(seq == 0x7E ? 0x20 : seq + 1), 53, "F99", kOtherStatus);
}
Bytes OtherCmd(std::uint8_t seq) { return AnswerFrame(seq, 74, "F99", kOtherStatus); }

class ForeignTable : public LinkFixture, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignTable, ChangesNothingTheCommandReports) {
    const ForeignCase &c = GetParam();
    for (std::uint8_t seq : {0x21, 0x7E}) {
        BeginWithSeq(53, seq);
        Feed(c.bytes(seq));
        const RetData &r = Decode();
        EXPECT_EQ(r.ErrorFlags, c.flags) << "SEQ " << int(seq);
        EXPECT_STREQ(r.AnswerText, c.text.c_str()) << "SEQ " << int(seq);
        EXPECT_EQ(r.StatusBytes[0], c.status0) << "SEQ " << int(seq);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ForeignTable,
    ::testing::Values(
        ForeignCase{"OwnAlone", [](std::uint8_t s) { return Own(s); }, FlagFiscalReceiptOpen, "D1000", 0},
        ForeignCase{"OtherSeqAlone", [](std::uint8_t s) { return OtherSeq(s); }, FlagNoAnswer, "", 0},
        ForeignCase{"OtherCmdAlone", [](std::uint8_t s) { return OtherCmd(s); }, FlagNoAnswer, "", 0},
        ForeignCase{"OtherBeforeOwn", [](std::uint8_t s) { return Concat({OtherSeq(s), Own(s)}); },
                    FlagFiscalReceiptOpen, "D1000", 0},
        ForeignCase{"OtherAfterOwn", [](std::uint8_t s) { return Concat({Own(s), OtherCmd(s), OtherSeq(s)}); },
                    FlagFiscalReceiptOpen, "D1000", 0},
        // A NAK within the wait that a whole own answer follows was noise.
        ForeignCase{"NakThenOwn", [](std::uint8_t s) { return Concat({{NAK}, Own(s)}); }, FlagFiscalReceiptOpen,
                    "D1000", 0},
        // Bytes after a whole own answer within its wait do not undo it.
        ForeignCase{"NakAfterOwn", [](std::uint8_t s) { return Concat({Own(s), {NAK}}); }, FlagFiscalReceiptOpen,
                    "D1000", 0},
        ForeignCase{"StrayEtxAfterOwn", [](std::uint8_t s) { return Concat({Own(s), {0x55, ETX}}); },
                    FlagFiscalReceiptOpen, "D1000", 0},
        ForeignCase{"NakNoiseOtherAfterOwn",
                    [](std::uint8_t s) { return Concat({Own(s), {0x55, NAK, 0xFF}, OtherSeq(s), {NAK}}); },
                    FlagFiscalReceiptOpen, "D1000", 0},
        ForeignCase{"NakThenOther", [](std::uint8_t s) { return Concat({{NAK}, OtherSeq(s)}); }, FlagNak, "", 0},
        // An own answer cut short by a foreign frame's 0x01 is lost.
        ForeignCase{"OwnCutByOther",
                    [](std::uint8_t s) {
                        const Bytes own = Own(s);
                        return Concat({Bytes(own.begin(), own.begin() + 8), OtherSeq(s)});
                    },
                    FlagNoAnswer, "D100", 0}),
    [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace talonar::link::test
