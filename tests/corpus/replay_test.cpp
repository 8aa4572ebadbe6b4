// Every seed of the fuzz corpus through the same checks the fuzzers apply,
// so an ordinary test run catches a regression on the known frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/checks.h"
#ifdef TALONAR_HAVE_NUMBER_CONVERT
#include "fuzz/number_checks.h"
#endif

namespace {

namespace fs = std::filesystem;
using Runner = std::string (*)(const std::uint8_t *, std::size_t);

// Each file's whole content is one input; run answers with an empty string when its checks hold
// and with a non-empty one otherwise.
void Replay(const char *target, Runner run) {
    const fs::path dir = fs::path(TALONAR_CORPUS_DIR) / target;
    // ASSERT leaves Replay at once, so a missing directory is reported here before
    // directory_iterator can throw on it.
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int files = 0;
    for (const auto &entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The {} is the end-of-stream iterator. An empty seed gives size 0, and data() may then be
        // null.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // EXPECT, not ASSERT: one failing seed is named and the remaining ones still run.
        EXPECT_EQ(run(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), "")
            << entry.path().filename();
        ++files;
    }
    // Without the count, an empty directory would pass with nothing checked.
    EXPECT_GT(files, 0) << "no seeds in " << dir;
    talonar::link::ResetForTesting();
}

TEST(CorpusReplay, Receiver) { Replay("receiver", talonar::fuzz::RunReceiver); }
TEST(CorpusReplay, DataTexts) { Replay("data_texts", talonar::fuzz::RunDataTexts); }
#ifdef TALONAR_HAVE_NUMBER_CONVERT
TEST(CorpusReplay, NumberConvert) { Replay("number_convert", talonar::fuzz::RunNumberConvert); }
#endif

// The checks themselves catch what they are there for.
TEST(CorpusChecks, CatchBrokenRecords) {
    using namespace talonar;
    const std::uint8_t typical[] = {44, 0};  // command 76, nothing arrives
    ASSERT_EQ(fuzz::RunReceiver(typical, sizeof typical), "");
    struct Case {
        const char *what;
        void (*spoil)();
    } cases[] = {
        {"two link bits", [] { link::State.Result.ErrorFlags = FlagNak | FlagNoAnswer; }},
        {"link and status bit", [] { link::State.Result.ErrorFlags = FlagNak | FlagNoPaper; }},
        {"field count 21", [] { link::State.Result.FieldCount = 21; }},
        {"field outside the area", [] {
             link::State.Result.FieldCount = 1;
             // With a count of 1, only this pointer is in use; it points at the start of the
             // answer copy.
             link::State.Result.Fields[0] = link::State.AnswerCopy;
         }},
        {"status bit 7", [] { link::State.Result.StatusBytes[3] = 0x80; }},
        {"empty name", [] { link::State.Result.NameText = ""; }},
        {"unterminated answer copy", [] {
             // Fills the array to its last byte, leaving no terminating zero.
             std::memset(link::State.AnswerCopy, 'x', sizeof link::State.AnswerCopy);
         }},
    };
    for (const Case &c : cases) {
        // Decoding again and checking for a clean result shows that the previous case's damage is
        // gone, so a complaint below comes from this case's spoil alone.
        link::DecodeAnswer();
        ASSERT_EQ(fuzz::CheckResult(), "");
        c.spoil();
        EXPECT_NE(fuzz::CheckResult(), "") << c.what;
    }
    // The last case leaves the shared answer copy full of 'x'.
    link::ResetForTesting();
}

}  // namespace
