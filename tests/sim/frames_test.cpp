/*
 * Checks the byte layout of request and answer frames against fixed vectors, then runs built
 * frames through the parser one byte at a time. A frame is SOH, LEN, SEQ, command, data, ENQ, four
 * check digits and ETX; an answer also carries 0x04 and six status bytes before ENQ. The parser
 * tests start from a built frame, often damaged on purpose, so they rely on the builder that the
 * vectors pin down.
 */
#include <gtest/gtest.h>

#include "sim/frames.h"

namespace talonar::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
const std::array<std::uint8_t, 6> kStatus40{0x40, 0x40, 0x40, 0x40, 0x40, 0x40};

TEST(Frames, RequestVectors) {
    // LEN is 0x20 plus the count of bytes from LEN through ENQ: four without data, hence 0x24. The
    // check digits carry the sum of the same bytes, 0x24 + 0x21 + 0x27 + 0x05 = 0x71, one nibble
    // per byte with 0x30 added.
    EXPECT_EQ(BuildRequestFrame(1, 39, ""), (Bytes{0x01, 0x24, 0x21, 0x27, 0x05, 0x30, 0x30, 0x37, 0x31, 0x03}));
    EXPECT_EQ(BuildRequestFrame(2, 74, "X"),
              (Bytes{0x01, 0x25, 0x22, 0x4A, 0x58, 0x05, 0x30, 0x30, 0x3E, 0x3E, 0x03}));
}

TEST(Frames, AnswerVectors) {
    EXPECT_EQ(BuildAnswerFrame(2, 0x4A, "", kStatus40),
              (Bytes{0x01, 0x2B, 0x22, 0x4A, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x05, 0x30, 0x32, 0x32,
                     0x30, 0x03}));
    EXPECT_EQ(BuildAnswerFrame(3, 0x4C, "0,1", kStatus40),
              (Bytes{0x01, 0x2E, 0x23, 0x4C, 0x30, 0x2C, 0x31, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x05,
                     0x30, 0x32, 0x3B, 0x33, 0x03}));
}

TEST(Frames, ChecksumNibblesAboveNineAreColonToQuestionMark) {
    // 15 bytes 0xFF: covered sum 0xF70.
    auto f = BuildRequestFrame(0, 39, std::string(15, '\xFF'));
    EXPECT_EQ((Bytes(f.end() - 5, f.end())), (Bytes{0x30, 0x3F, 0x37, 0x30, 0x03}));
    // The longest request: 85 data bytes, LEN 0x79, 95 bytes in all.
    auto longest = BuildRequestFrame(0, 39, std::string(85, '\xFF'));
    ASSERT_EQ(longest.size(), 95u);
    EXPECT_EQ(longest[1], 0x79);
    EXPECT_EQ((Bytes(longest.end() - 5, longest.end())), (Bytes{0x35, 0x35, 0x37, 0x30, 0x03}));
}

TEST(Frames, SequenceValueBecomesSeqByte) {
    EXPECT_EQ(BuildRequestFrame(0, 76, "T")[2], 0x20);
    EXPECT_EQ(BuildRequestFrame(94, 76, "T")[2], 0x7E);
    // 96 gives the same byte as 1 would: the value wraps after 94, which keeps SEQ within 0x20 to
    // 0x7E.
    EXPECT_EQ(BuildRequestFrame(96, 76, "T")[2], 0x21);
    EXPECT_EQ(BuildAnswerFrame(94, 76, "", {})[2], 0x7E);
}

std::vector<Request> FeedAll(RequestParser &p, const Bytes &bytes) {
    std::vector<Request> out;
    for (auto b : bytes)
        if (auto r = p.feed(b)) out.push_back(*r);
    return out;
}

Bytes Cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RequestParser, GoodFrameGivesFields) {
    RequestParser p;
    auto frame = BuildRequestFrame(5, 53, "\tP12.50");
    auto got = FeedAll(p, frame);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].valid);
    EXPECT_EQ(got[0].seq, 5);
    EXPECT_EQ(got[0].command, 53);
    EXPECT_EQ(got[0].data, "\tP12.50");
    EXPECT_EQ(got[0].raw, frame);
    EXPECT_FALSE(p.inFrame());
}

TEST(RequestParser, ControlBytesInsideDataAreData) {
    RequestParser p;
    std::string data{'\x01', '\x03', '\x05', '\x15', 'A'};
    auto got = FeedAll(p, BuildRequestFrame(1, 42, data));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].valid);
    EXPECT_EQ(got[0].data, data);
}

TEST(RequestParser, SkipsBytesBeforeFrameAndRestartsOnNewSoh) {
    RequestParser p;
    auto good = BuildRequestFrame(2, 74, "X");
    // The second SOH stands where the command byte belongs, so it drops the three-byte start
    // without reporting it.
    auto got = FeedAll(p, Cat(Bytes{0x00, 0x55, 0x03, 0x01, 0x25, 0x22}, good));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].valid);
    EXPECT_EQ(got[0].raw, good);
}

struct BadCase {
    const char *name;
    Bytes bytes;
    std::size_t rawSize;
};

TEST(RequestParser, BadFramesAreReportedInvalid) {
    auto good = BuildRequestFrame(2, 74, "X");
    Bytes badSum = good;
    badSum[8] ^= 0x01;
    Bytes badEtx = good;
    badEtx.pop_back();
    badEtx.push_back(0x04);
    Bytes noEnq = good;
    noEnq[5] = 0x06;
    Bytes lowSeq = BuildRequestFrame(2, 74, "X");
    lowSeq[2] = 0x1F;
    // A wrong byte later in the frame is reported once the whole frame is in, but a LEN outside
    // 0x24 to 0x79 is refused at once, with just SOH and LEN in raw.
    const BadCase cases[] = {
        {"checksum", badSum, good.size()},
        {"etx", badEtx, good.size()},
        {"enq", noEnq, good.size()},
        {"seq below 0x20", lowSeq, good.size()},
        {"len too small", {0x01, 0x23}, 2},
        {"len too large", {0x01, 0x7A}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RequestParser p;
        auto got = FeedAll(p, c.bytes);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_FALSE(got[0].valid);
        EXPECT_EQ(got[0].raw.size(), c.rawSize);
        // The next good frame is read as usual.
        auto next = FeedAll(p, good);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_TRUE(next[0].valid);
    }
}

TEST(RequestParser, SohInPlaceOfEtxRefusesOldFrameAndStartsNew) {
    RequestParser p;
    auto good = BuildRequestFrame(2, 74, "X");
    Bytes cut(good.begin(), good.end() - 1);
    // The SOH found in the ETX place does two jobs: it makes the cut frame invalid and is kept as
    // the first byte of the next one.
    auto got = FeedAll(p, Cat(cut, good));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].valid);
    EXPECT_TRUE(got[1].valid);
    EXPECT_EQ(got[1].raw, good);
}

}  // namespace
}  // namespace talonar::sim
