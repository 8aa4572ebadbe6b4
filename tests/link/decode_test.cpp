/*
 * Feeds hand-built answer bytes to the link's receiver and checks the record decoded from them:
 * error flags, status bytes, fields and texts. A test prepares a command, feeds bytes and then
 * decodes, in that order, because all three steps work on the one shared State and an answer is
 * matched to the request prepared last. The cases go from status bits through link failures and
 * repeated or late frames to the splitting of answers, with its fix-ups for certain commands and
 * its limits on field count and area size. The command-name table is checked at the end, without
 * State.
 */
#include <cstring>

#include "link_test_util.h"

namespace talonar::link::test {
namespace {

// CurrentSeq is read after PrepareCommand, so the frame carries the number of the request just
// prepared and is taken as its answer.
std::uint32_t FlagsFor(const std::uint8_t (&status)[6]) {
    PrepareCommand(State, 0, 74, "X");
    Feed(AnswerFrame(CurrentSeq(), 74, "", status));
    DecodeAnswer(State);
    return State.Result.ErrorFlags;
}

TEST_F(LinkFixture, EachStatusBitMapsToItsFlag) {
    struct Row {
        int byte;
        int bit;
        std::uint32_t flag;
    };
    // A flag of 0 marks a bit that must be ignored.
    const Row rows[] = {
        {0, 0, FlagSyntaxError},        {0, 1, FlagInvalidCommand},
        {0, 2, FlagDateTimeInvalid},    {0, 3, 0},
        {0, 4, FlagPrintError},         {0, 5, FlagGeneralError},
        {1, 0, FlagArithmeticOverflow}, {1, 1, FlagCommandNotAllowed},
        {1, 2, FlagRamCleared},         {1, 3, FlagRefundReceipt},
        {1, 4, FlagStatus1Bit4},        {1, 5, FlagStatus1Bit5},
        {2, 0, FlagNoPaper},            {2, 1, 0},
        {2, 2, 0},                      {2, 3, FlagFiscalReceiptOpen},
        {2, 4, 0},                      {2, 5, FlagNonFiscalReceiptOpen},
        {3, 0, 0},                      {3, 5, 0},
        {4, 0, FlagFiscalMemoryWriteError}, {4, 1, 0},
        {4, 2, FlagNoFiscalMemoryModule}, {4, 3, FlagFiscalMemoryLow},
        {4, 4, FlagFiscalMemoryFull},   {4, 5, FlagFiscalMemoryGeneralError},
        {5, 0, FlagFiscalMemoryWriteForbidden}, {5, 1, FlagStatus5Bit1},
        {5, 2, FlagLastZReportError},   {5, 3, FlagStatus5Bit3},
        {5, 4, FlagStatus5Bit4},        {5, 5, FlagStatus5Bit5},
    };
    for (const Row &row : rows) {
        // Bit 7 maps to nothing, so starting from 0x80 leaves the bit under test as the sole
        // source of flags. For byte 1, bit 3 the byte becomes 0x88 and FlagRefundReceipt alone is
        // expected.
        std::uint8_t status[6] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        status[row.byte] = static_cast<std::uint8_t>(status[row.byte] | (1u << row.bit));
        EXPECT_EQ(FlagsFor(status), row.flag) << "byte " << row.byte << " bit " << row.bit;
    }
    // Bits 6 and 7 of every byte map nothing.
    EXPECT_EQ(FlagsFor({0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0}), 0u);
    // Bits 0 to 5 of byte 1 give six flags, which together make 0x11F0; bits 6 and 7 add none.
    EXPECT_EQ(FlagsFor({0, 0xFF, 0, 0, 0, 0}), 0x000011F0u);
    // The stored byte loses bit 7 but keeps bit 6, although bit 6 sets no flag.
    EXPECT_EQ(State.Result.StatusBytes[1], 0x7F);
    EXPECT_EQ(FlagsFor({0, 0, 0, 0xFF, 0, 0}), 0u);
}

// Even without an answer the record describes the request, while the field count, the answer text
// and the status bytes are empty or zero.
TEST_F(LinkFixture, NothingArrivedIsNoAnswerAlone) {
    Begin(76, "T");
    const RetData &r = Decode();
    EXPECT_EQ(r.ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
    EXPECT_EQ(r.FieldCount, 0);
    EXPECT_STREQ(r.AnswerText, "");
    EXPECT_STREQ(r.SentData, "T");
    EXPECT_STREQ(r.NameText, CommandName(76));
    EXPECT_EQ(r.Command, 76);
    EXPECT_EQ(r.UserValue, 7);
    for (std::uint8_t b : r.StatusBytes) EXPECT_EQ(b, 0);
}

// Link failures exclude each other and every status bit.
TEST_F(LinkFixture, LinkBitsAreExclusive) {
    // 0xBF sets bits 0 to 5 in each byte, so a status flag leaking into a link failure would show
    // up in the comparison.
    const std::uint8_t errors[6] = {0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF};
    // Each case is the first command after start: SEQ 0x21.
    Bytes corrupt = AnswerFrame(0x21, 74, "1,2", errors);
    // Changes the byte just before the closing ETX, so the text and the status bytes stay intact
    // and the checksum no longer matches.
    corrupt[corrupt.size() - 2] ^= 0x01;

    struct Case {
        const char *name;
        Bytes bytes;
        std::uint32_t flags;
    };
    // The closing ETX makes the difference: nine bytes without one count as no answer, while an
    // ETX after a stray byte or a NAK counts as a garbled answer.
    const Case cases[] = {
        {"partial frame", Bytes(corrupt.begin(), corrupt.begin() + 9), FlagNoAnswer},
        // A whole answer came, only garbled: the NAK after it is no refusal.
        {"nak after a corrupt frame", Concat({corrupt, {NAK}}), FlagChecksumMismatch},
        {"nak before a corrupt frame", Concat({{NAK}, corrupt}), FlagChecksumMismatch},
        {"wrong checksum", corrupt, FlagChecksumMismatch},
        {"nak then etx", {NAK, ETX}, FlagChecksumMismatch},
        {"stray etx", {0x55, ETX}, FlagChecksumMismatch},
    };
    for (const Case &c : cases) {
        // Brings the sequence number back to its start; otherwise the prepared 0x21 frame would
        // not belong to the next case's request.
        ResetForTesting();
        Begin(74, "X");
        Feed(c.bytes);
        const RetData &r = Decode();
        EXPECT_EQ(r.ErrorFlags, c.flags) << c.name;
    }
    // A corrupt answer still shows the status bytes that came, bit 7 cleared.
    EXPECT_EQ(State.Result.StatusBytes[0], 0);  // last case: none came
    ResetForTesting();
    Begin(74, "X");
    Feed(corrupt);
    Decode();
    // 0xBF without bit 7 is 0x3F.
    EXPECT_EQ(State.Result.StatusBytes[2], 0x3F);
}

TEST_F(LinkFixture, SecondWholeAnswerReplacesTheFirst) {
    Begin(76, "T");
    Feed(Concat({AnswerFrame(76, "1,2"), AnswerFrame(76, "3,4,5")}));
    const RetData &r = Decode();
    EXPECT_EQ(r.ErrorFlags, 0u);
    EXPECT_EQ(FieldsOf(r), (std::vector<std::string>{"3", "4", "5"}));
}

// The first answer is whole, yet its values are not handed out once a second frame has begun: the
// result is a checksum mismatch, not "1,2" and not a missing answer.
TEST_F(LinkFixture, SecondFrameLeftUnfinishedSpoilsTheAnswer) {
    Begin(76, "T");
    const Bytes second = AnswerFrame(76, "3,4,5");
    Feed(Concat({AnswerFrame(76, "1,2"), Bytes(second.begin(), second.begin() + 8)}));
    EXPECT_EQ(Decode().ErrorFlags, static_cast<std::uint32_t>(FlagChecksumMismatch));
}

TEST_F(LinkFixture, LateEtxOfAnEarlierAnswerIsNotAnAnswer) {
    Begin(74, "X");
    const Bytes frame = AnswerFrame(74, "");
    Feed(Bytes(frame.begin(), frame.end() - 1));  // the wait ended before the 0x03
    EXPECT_EQ(Decode().ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
    Begin(76, "T");
    // This byte completes the frame for command 74 while command 76 is waiting.
    Feed({ETX});
    // That frame answered the earlier request: dropped, and the wait goes on.
    EXPECT_EQ(State.Complete, 0);
    const RetData &r = Decode();
    EXPECT_EQ(r.ErrorFlags, static_cast<std::uint32_t>(FlagNoAnswer));
    EXPECT_STREQ(r.AnswerText, "");
}

// The name also becomes the gtest case name, so it must be unique and made of letters and digits.
struct SplitCase {
    const char *name;
    int command;
    std::string answer;
    std::vector<std::string> fields;
};

void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }


class SplitTable : public LinkFixture, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitTable, FixUpsAndFields) {
    const SplitCase &c = GetParam();
    Begin(c.command);
    Feed(AnswerFrame(static_cast<std::uint8_t>(c.command), c.answer));
    const RetData &r = Decode();
    EXPECT_EQ(r.ErrorFlags, 0u);
    EXPECT_EQ(FieldsOf(r), c.fields);
    // The fix-ups change the receive area, so AnswerText has to hold a separate copy of the text.
    EXPECT_EQ(std::string(r.AnswerText), c.answer);  // as received, before fix-ups
    for (int i = 0; i < r.FieldCount; ++i) {
        // Fields are pointers into the receive area and not copies, so they must stay within its
        // bounds.
        EXPECT_GE(r.Fields[i], State.RxData);
        EXPECT_LT(r.Fields[i], State.RxData + sizeof State.RxData);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SplitTable,
    ::testing::Values(
        SplitCase{"Empty", 76, "", {}},
        SplitCase{"EmptyFields", 76, "A,B,,C", {"A", "B", "", "C"}},
        SplitCase{"OneComma", 76, ",", {"", ""}},
        SplitCase{"TrailingComma", 76, "A,", {"A", ""}},
        SplitCase{"BlanksKept", 76, " 1 , 2", {" 1 ", " 2"}},
        SplitCase{"Code53Insert", 53, "X12", {"X", "12"}},
        SplitCase{"Code53OneChar", 53, "5", {"5"}},
        SplitCase{"Code50Insert", 50, "12,34", {"1", "2", "34"}},
        SplitCase{"Code62Replace", 62, "ABCDEFGHIJ", {"ABCDEFGH", "J"}},
        SplitCase{"Code62Short", 62, "ABC", {"ABC"}},
        SplitCase{"Code62EightChars", 62, "ABCDEFGH", {"ABCDEFGH", ""}},
        SplitCase{"Code90Blanks", 90, "AB CD", {"AB", "CD"}},
        SplitCase{"Code90OneBlank", 90, " ", {" "}},
        SplitCase{"Code90BlankAt20", 90, "0123456789012345678 9 X", {"0123456789012345678", "9 X"}},
        SplitCase{"OtherCodeNoFixUp", 76, "X12 AB CD", {"X12 AB CD"}},
        SplitCase{"Code53NoFixUpUnder76", 76, "12,34", {"12", "34"}}),
    [](const auto &info) { return info.param.name; });

// There are 20 slots. The first 19 commas split the text, and whatever follows stays whole in slot
// 19, commas included.
TEST_F(LinkFixture, TwentyFirstFieldStaysJoinedInTheLastSlot) {
    std::string answer;
    for (int i = 0; i < 30; ++i) answer += std::to_string(i) + (i < 29 ? "," : "");
    Begin(76, "T");
    Feed(AnswerFrame(76, answer));
    const RetData &r = Decode();
    ASSERT_EQ(r.FieldCount, 20);
    EXPECT_STREQ(r.Fields[0], "0");
    EXPECT_STREQ(r.Fields[18], "18");
    EXPECT_STREQ(r.Fields[19], "19,20,21,22,23,24,25,26,27,28,29");
}

TEST_F(LinkFixture, AreaFullOfCommasStaysInside) {
    Begin(76, "T");
    Feed(AnswerFrame(76, std::string(95, ',')));
    const RetData &r = Decode();
    EXPECT_EQ(r.FieldCount, 20);
    // Of the 95 commas 19 were used as separators, which leaves 76 in the last field.
    EXPECT_EQ(std::strlen(r.Fields[19]), 95u - 19u);
}

// The answer is 95 characters long and fills the area up to its terminator at index 95. Inserting
// the comma after "D" moves the 94 letters one place right, so the last one drops off and 93
// remain.
TEST_F(LinkFixture, Code53InsertOnAFullAreaLosesOnlyTheLastCharacter) {
    std::string answer = "D";
    for (int i = 0; i < 94; ++i) answer += static_cast<char>('a' + i % 26);
    Begin(53, "\tP1.00");
    Feed(AnswerFrame(53, answer));
    const RetData &r = Decode();
    ASSERT_EQ(r.FieldCount, 2);
    EXPECT_STREQ(r.Fields[0], "D");
    EXPECT_EQ(std::string(r.Fields[1]), answer.substr(1, 93));
    EXPECT_EQ(State.RxData[95], '\0');
    EXPECT_EQ(std::string(r.AnswerText), answer);
}

// Decoding does not clear slots past FieldCount, so a reader must stop at that count. The
// addresses are compared here, not the texts: slot 3 still points where "d" stood.
TEST_F(LinkFixture, UnfilledFieldSlotsKeepOlderPointers) {
    Begin(76, "T");
    Feed(AnswerFrame(76, "a,b,c,d"));
    Decode();
    char *old3 = State.Result.Fields[3];
    Begin(76, "T");
    Feed(AnswerFrame(76, "x"));
    const RetData &r = Decode();
    EXPECT_EQ(r.FieldCount, 1);
    EXPECT_EQ(r.Fields[3], old3);
}

TEST(CommandNames, TableAndFallback) {
    const std::string invalid = CommandName(32);
    EXPECT_EQ(invalid, "\xCD\xE5\xE2\xE5\xF0\xED\xE0\xFF \xEA\xEE\xEC\xE0\xED\xE4\xE0");  // "Неверная команда"
    // Codes below, between and above the known ones share the text of code 32, and INT32_MIN
    // checks that an extreme value does not index outside the table.
    for (int code : {-1, 0, 31, 34, 36, 120, 1000, INT32_MIN}) EXPECT_EQ(CommandName(code), invalid) << code;
    // "Состояние фискальной транзакции"
    EXPECT_STREQ(CommandName(76),
                 "\xD1\xEE\xF1\xF2\xEE\xFF\xED\xE8\xE5 \xF4\xE8\xF1\xEA\xE0\xEB\xFC\xED\xEE\xE9 "
                 "\xF2\xF0\xE0\xED\xE7\xE0\xEA\xF6\xE8\xE8");
    EXPECT_STREQ(CommandName(53), "\xCE\xE1\xF9\xE0\xFF \xF1\xF3\xEC\xEC\xE0 \xF7\xE5\xEA\xE0 (Total)");
    // Two blanks after the first word pair, kept.
    EXPECT_NE(std::string(CommandName(52)).find("  "), std::string::npos);
    // Sweeps past both ends of the table: callers may print the name without checking it for null.
    // The ASSERT comes first because the next line reads through the pointer.
    for (int code = -5; code < 130; ++code) {
        ASSERT_NE(CommandName(code), nullptr);
        EXPECT_NE(CommandName(code)[0], '\0') << code;
    }
}

}  // namespace
}  // namespace talonar::link::test
