// The window's protocol trace (TALONAR_TRACE): the same records as the
// command line writes, and a message box when the file cannot be opened.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "form_fixture.h"
#include "link/service.h"

namespace talonar::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path &file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TraceTest : public FormTest {
protected:
    talonar::sim::Options Start() const override {
        talonar::sim::Options o{Receipt::Fiscal, 12345, 0};
        o.recordPath = record.string();
        return o;
    }
    void SetUp() override {
        fs::remove(record);
        fs::remove(trace);
        FormTest::SetUp();
    }
    void TearDown() override {
        FormTest::TearDown();
        talonar::link::StopTrace();
        unsetenv("TALONAR_TRACE");
        fs::remove(record);
        fs::remove(trace);
    }
    const fs::path record = fs::temp_directory_path() / ("talonar-ui-record-" + std::to_string(getpid()));
    const fs::path trace = fs::temp_directory_path() / ("talonar-ui-trace-" + std::to_string(getpid()));
};

TEST_F(TraceTest, AnalysisWritesOneRecordPerCommandAsOnTheLine) {
    setenv("TALONAR_TRACE", trace.c_str(), 1);
    form->StartTrace();
    EXPECT_TRUE(TakeBoxes().isEmpty());
    Connect();
    Analyse();
    ASSERT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));

    std::vector<std::string> requests, replies;
    for (const std::string &l : Lines(record)) {
        if (l.rfind("request ", 0) == 0) {
            requests.push_back(l.substr(8));
            replies.emplace_back();
        } else if (l.rfind("reply ", 0) == 0 && !replies.empty()) {
            replies.back() += (replies.back().empty() ? "" : " ") + l.substr(6);
        }
    }
    const std::vector<std::string> lines = Lines(trace);
    ASSERT_EQ(requests.size(), 3u);
    ASSERT_EQ(lines.size(), 3u * 9u);
    const char *commands[] = {"command 76 ", "command 107 ", "command 74 "};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i * 9 + 1], "port " + sim->devicePath() + " 19200");
        EXPECT_EQ(lines[i * 9 + 2], "sent " + requests[i]);
        EXPECT_EQ(lines[i * 9 + 3], "received " + replies[i]);
        EXPECT_EQ(lines[i * 9 + 4].rfind(commands[i], 0), 0u) << lines[i * 9 + 4];
    }
    EXPECT_EQ(lines[2 * 9 + 5], "flags 00000400");
}

TEST_F(TraceTest, UnopenableFileIsToldAndTheWindowWorksWithout) {
    setenv("TALONAR_TRACE", "/nonexistent-dir/trace.txt", 1);
    form->StartTrace();
    EXPECT_EQ(TakeBoxes(),
              QStringList{U("Невозможно открыть файл протокола /nonexistent-dir/trace.txt: No such file or directory")});
    Connect();
    Analyse();
    EXPECT_EQ(Edit("Edit3")->text(), U("Открыт фискальный чек. Можно попробовать аннулировать ! Или закрыть !"));
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_FALSE(fs::exists("/nonexistent-dir/trace.txt"));
}

}  // namespace
}  // namespace talonar::test
