// The journal file: rows as lines and back, torn lines, rotation, and appends from processes
// running at once.
#include "quorvex/journal.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "journal_files.h"

namespace quorvex {
namespace {

struct ValueCase {
    const char* name;
    std::string value;    // put into serial and detail
    std::string written;  // as the line holds it
    std::string readBack;
};

class JournalValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(JournalValue, IsOneLineOfItsOwnAndReadsBack) {
    const ValueCase& c = GetParam();
    JournalRow row = sampleRow();
    row.serial = c.value;
    row.detail = c.value;
    const std::string line = journalLine(row);
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_NE(line.find("," + c.written + ","), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("," + c.written + "\n")) << line;
    const std::optional<JournalRow> back =
        parseJournalLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->serial, c.readBack);
    EXPECT_EQ(back->detail, c.readBack);
    EXPECT_EQ(back->mac, row.mac);
    EXPECT_EQ(back->outcome, row.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JournalValue,
    ::testing::Values(ValueCase{"plain", "SN-12", "SN-12", "SN-12"}, ValueCase{"empty", "", "", ""},
                      ValueCase{"comma", "a,b", "\"a,b\"", "a,b"},
                      ValueCase{"quote", "say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
                      ValueCase{"formula", "=1+2", "'=1+2", "=1+2"},
                      ValueCase{"minus", "-cmd", "'-cmd", "-cmd"},
                      ValueCase{"at", "@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
                      ValueCase{"line break", "OK\r\nSET", "OK\\x0D\\x0ASET", "OK\\x0D\\x0ASET"},
                      ValueCase{"tab first", "\t=x", "\\x09=x", "\\x09=x"},
                      ValueCase{"utf8", "打印机", "打印机", "打印机"},
                      ValueCase{"gbk", "\xB4\xF2", "\\xB4\\xF2", "\\xB4\\xF2"},
                      ValueCase{"overlong", "\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},
                      ValueCase{"cut sequence", "\xE6\x89", "\\xE6\\x89", "\\xE6\\x89"}),
    [](const ::testing::TestParamInfo<ValueCase>& param) {
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(JournalOutcomes, EveryOutcomeHasItsTextAndBack) {
    for (JournalOutcome outcome :
         {JournalOutcome::Sent, JournalOutcome::Confirmed, JournalOutcome::RepliedNotConfirmed,
          JournalOutcome::NoAnswer, JournalOutcome::Refused, JournalOutcome::NotSent})
        EXPECT_EQ(parseJournalOutcome(journalOutcomeText(outcome)), outcome);
    EXPECT_EQ(journalOutcomeText(JournalOutcome::RepliedNotConfirmed), "replied but not confirmed");
    EXPECT_FALSE(parseJournalOutcome("done"));
}

TEST(JournalLines, ForeignAndBrokenLinesAreNoRows) {
    const std::string good = journalLine(sampleRow());
    const std::string_view whole(good.data(), good.size() - 1);
    for (std::string_view line : {std::string_view(journalHeader()), whole.substr(0, whole.size() / 2),
                                  std::string_view("a,b,c"), std::string_view("\"open quote,")}) {
        EXPECT_FALSE(parseJournalLine(line)) << line;
    }
    std::string extra(whole);
    extra += ",more";
    EXPECT_FALSE(parseJournalLine(extra));
    std::string badOutcome(whole);
    badOutcome.replace(badOutcome.find(",sent,"), 6, ",done,");
    EXPECT_FALSE(parseJournalLine(badOutcome));
}

struct TimeCase {
    const char* text;
    std::optional<std::int64_t> seconds;
};

TEST(JournalTimes, ParseToUtcSeconds) {
    const TimeCase cases[] = {
        {"1970-01-01", 0},
        {"2026-12-17", 1797465600},
        {"2026-12-17T14:10:43+00:00", 1797465600 + 14 * 3600 + 10 * 60 + 43},
        {"2026-12-17T14:10:43+08:00", 1797465600 + 6 * 3600 + 10 * 60 + 43},
        {"2026-12-17T14:10:43-05:30", 1797465600 + 19 * 3600 + 40 * 60 + 43},
        {"2026-12-17T14:10Z", 1797465600 + 14 * 3600 + 10 * 60},
        {"2026-12-17 14:10:43", 1797465600 + 14 * 3600 + 10 * 60 + 43},
        {"2026-13-01", std::nullopt},
        {"2026-12-17T25:00", std::nullopt},
        {"2026-12-17T14:10:43+0800", std::nullopt},
        {"17.12.2026", std::nullopt},
        {"", std::nullopt},
    };
    for (const TimeCase& c : cases)
        EXPECT_EQ(parseJournalTime(c.text), c.seconds) << c.text;
    EXPECT_TRUE(parseJournalTime(journalTimeNow())) << journalTimeNow();
}

TEST(JournalRuns, TwoRunsDiffer) {
    EXPECT_NE(newJournalRun(), newJournalRun());
}

TEST(JournalFile, OpenWritesTheHeaderOnceAndRowsFollow) {
    TempFolder folder;
    const fs::path path = folder.path() / "deeper" / "journal.csv";
    JournalWriter writer(path);
    ASSERT_FALSE(writer.open());
    ASSERT_FALSE(writer.open());
    ASSERT_FALSE(writer.append(sampleRow(1)));
    ASSERT_FALSE(writer.append({sampleRow(2), sampleRow(3)}));
    const std::string bytes = readBytes(path);
    EXPECT_TRUE(bytes.starts_with(std::string(journalHeader()) + "\n"));
    EXPECT_EQ(bytes.find(journalHeader(), 1), std::string::npos);
    const JournalReadResult read = readJournal(path);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.skipped, 0u);
    ASSERT_EQ(read.rows.size(), 3u);
    EXPECT_EQ(read.rows[0], sampleRow(1));
    EXPECT_EQ(read.rows[2].serial, "SN3");
}

TEST(JournalFile, ATornLastLineIsSkippedAndTheNextAppendStartsAfterIt) {
    TempFolder folder;
    const fs::path path = folder.path() / "journal.csv";
    JournalWriter writer(path);
    ASSERT_FALSE(writer.append(sampleRow(1)));
    const std::string torn = journalLine(sampleRow(2));
    std::ofstream(path, std::ios::binary | std::ios::app) << torn.substr(0, torn.size() / 2);

    JournalReadResult read = readJournal(path);
    EXPECT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.skipped, 1u);

    ASSERT_FALSE(writer.append(sampleRow(3)));
    read = readJournal(path);
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[0].serial, "SN1");
    EXPECT_EQ(read.rows[1].serial, "SN3");
    EXPECT_EQ(read.skipped, 1u);
}

TEST(JournalFile, PastTheLimitTheFileMovesAsideAndBothAreRead) {
    TempFolder folder;
    const fs::path path = folder.path() / "journal.csv";
    const std::size_t lineBytes = journalLine(sampleRow(10)).size();
    JournalWriter writer(path, 5 * lineBytes);  // the header and four rows fit
    for (int n = 10; n < 16; ++n)
        ASSERT_FALSE(writer.append(sampleRow(n)));
    EXPECT_EQ(rotatedJournalPath(path), folder.path() / "journal.1.csv");
    ASSERT_TRUE(fs::exists(rotatedJournalPath(path)));
    EXPECT_LE(fs::file_size(path), 5 * lineBytes);
    const JournalReadResult read = readJournal(path);
    ASSERT_EQ(read.rows.size(), 6u);
    for (int n = 10; n < 16; ++n)
        EXPECT_EQ(read.rows[static_cast<std::size_t>(n - 10)].serial, "SN" + std::to_string(n));
    EXPECT_TRUE(readBytes(path).starts_with(journalHeader()));
}

TEST(JournalFile, AFolderThatCannotBeMadeIsTheOpensError) {
    TempFolder folder;
    std::ofstream(folder.path() / "file") << "x";
    JournalWriter writer(folder.path() / "file" / "journal.csv");
    EXPECT_TRUE(writer.open());
    EXPECT_TRUE(JournalWriter(fs::path()).open());
}

#ifndef _WIN32
TEST(JournalFile, TwoProcessesAppendingAtOnceLoseNoRow) {
    TempFolder folder;
    const fs::path path = folder.path() / "journal.csv";
    constexpr int kRows = 1000;
    pid_t children[2] = {};
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            JournalWriter writer(path);
            JournalRow row = sampleRow();
            row.face = child == 0 ? "cli" : "desktop";
            int failures = 0;
            for (int n = 0; n < kRows; ++n) {
                row.serial = std::to_string(n);
                row.detail = std::string(static_cast<std::size_t>(n % 300), 'x');  // rows of many lengths
                failures += static_cast<bool>(writer.append(row));
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const JournalReadResult read = readJournal(path);
    EXPECT_EQ(read.skipped, 0u);
    ASSERT_EQ(read.rows.size(), 2u * kRows);
    int next[2] = {0, 0};
    for (const JournalRow& row : read.rows) {
        int& expected = next[row.face == "cli" ? 0 : 1];
        EXPECT_EQ(row.serial, std::to_string(expected));
        ++expected;
    }
    EXPECT_EQ(next[0], kRows);
    EXPECT_EQ(next[1], kRows);
}

TEST(JournalPath, GivenThenEnvironmentThenTheStateFolder) {
    EXPECT_EQ(journalPath(fs::path("/tmp/given.csv")), fs::path("/tmp/given.csv"));
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("QUORVEX_JOURNAL", "/tmp/named.csv", 1);
    EXPECT_EQ(journalPath(), fs::path("/tmp/named.csv"));
    unsetenv("QUORVEX_JOURNAL");
    setenv("XDG_STATE_HOME", "/tmp/state", 1);
    EXPECT_EQ(journalPath(), fs::path("/tmp/state/quorvex/journal.csv"));
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(journalPath(), fs::path("/home/someone/.local/state/quorvex/journal.csv"));
    setenv("HOME", savedHome.c_str(), 1);
}
#endif  // the Linux state folder, and fork

}  // namespace
}  // namespace quorvex
