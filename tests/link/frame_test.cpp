/*
 * Checks the request frame builder byte by byte, without a port or link state. Each test goes
 * through one helper that builds into a guarded buffer and returns just the frame, which is then
 * compared whole or at fixed offsets: LEN at 1, SEQ at 2, the checksum before the final byte.
 */
#include <cstring>

#include "link_test_util.h"

namespace talonar::link::test {
namespace {

Bytes Build(std::uint8_t seq, int cmd, const char *data) {
    // The 8 spare bytes keep out[n] inside the buffer even when the frame is MaxFrame long.
    std::uint8_t out[MaxFrame + 8];
    std::memset(out, 0xEE, sizeof out);
    const std::size_t n = BuildFrame(seq, cmd, data, out);
    EXPECT_EQ(out[n], 0xEE) << "wrote past the frame";
    return Bytes(out, out + n);
}

struct FrameCase {
    const char *name;
    std::uint8_t seq;
    // Wider than the byte sent, so a case can pass 0x100 + 39 and expect 0x27.
    int cmd;
    const char *data;
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FrameCase's namespace.
void PrintTo(const FrameCase &c, std::ostream *os) { *os << c.name; }


class FrameTable : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTable, BuildsExactBytes) {
    const FrameCase &c = GetParam();
    EXPECT_EQ(Build(c.seq, c.cmd, c.data), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FrameTable,
    ::testing::Values(
        FrameCase{"CloseNonFiscalEmpty", 1, 39, "",
                  {0x01, 0x24, 0x21, 0x27, 0x05, 0x30, 0x30, 0x37, 0x31, 0x03}},
        FrameCase{"StatusX", 2, 74, "X",
                  {0x01, 0x25, 0x22, 0x4A, 0x58, 0x05, 0x30, 0x30, 0x3E, 0x3E, 0x03}},
        // Only the low byte of the command code goes out.
        FrameCase{"CommandLowByte", 1, 0x100 + 39, "",
                  {0x01, 0x24, 0x21, 0x27, 0x05, 0x30, 0x30, 0x37, 0x31, 0x03}},
        // Control bytes in the data go out as they stand.
        FrameCase{"ControlBytesInData", 1, 53, "\t\x03",
                  {0x01, 0x26, 0x21, 0x35, 0x09, 0x03, 0x05, 0x30, 0x30, 0x38, 0x3D, 0x03}}),
    [](const auto &info) { return info.param.name; });

TEST(Frame, SequenceWrapsModulo95) {
    const std::pair<int, std::uint8_t> cases[] = {{0, 0x20}, {1, 0x21}, {94, 0x7E},
                                                  {95, 0x20}, {96, 0x21}, {255, 0x61}};
    // For 255, 255 - 2 * 95 = 65, and 0x20 + 65 = 0x61.
    for (auto [seq, byte] : cases) EXPECT_EQ(Build(static_cast<std::uint8_t>(seq), 74, "X")[2], byte) << seq;
}

TEST(Frame, ChecksumCharactersAreNeverLetters) {
    // A sum with every nibble above 9 still uses 0x3A..0x3F.
    const Bytes f = Build(0, 0xFF, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    // The four checksum characters stand just before the closing 0x03, which the upper bound
    // leaves out.
    for (std::size_t i = f.size() - 5; i < f.size() - 1; ++i) {
        EXPECT_GE(f[i], 0x30);
        EXPECT_LE(f[i], 0x3F);
    }
}

TEST(Frame, LongestDataTextFillsTheFrameAndNoMore) {
    const std::string data(MaxDataText, 'A');
    // 85 characters of data plus 10 framing bytes: 0x01, LEN, SEQ, CMD, 0x05, four checksum
    // characters and 0x03.
    EXPECT_EQ(Build(1, 53, data.c_str()).size(), 95u);
    // Anything longer is cut at the limit rather than written past the frame.
    const std::string longer(200, 'B');
    const Bytes f = Build(1, 53, longer.c_str());
    EXPECT_EQ(f.size(), 95u);
    // LEN must count the 85 characters kept, not the 200 passed in.
    EXPECT_EQ(f[1], 0x20 + 85 + 4);
}

}  // namespace
}  // namespace talonar::link::test
