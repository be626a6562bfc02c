// The desktop program's 操作记录 list over a journal that rotated: the newest entries first, across
// the kept files, up to its bound.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <time.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/CsvExport.h"
#include "core/JournalList.h"
#include "journal_setting.h"
#include "quorvex/journal.h"

namespace qvx {
namespace {

namespace fs = std::filesystem;

/// A kept file of `entries` confirmed moves, numbered from `first`.
void writeFile(const fs::path& file, int first, int entries) {
    std::ofstream out(file, std::ios::binary);
    out << quorvex::journalHeader() << "\n";
    quorvex::JournalRow row;
    row.time = "2026-12-17T10:00:00+08:00";
    row.run = "20261217T020000Z-000001";
    row.mac = "02-51-56-00-00-01";
    row.outcome = quorvex::JournalOutcome::Confirmed;
    for (int n = first; n < first + entries; ++n) {
        row.serial = "QVA" + std::to_string(n);
        out << quorvex::journalLine(row);
    }
}

TEST(JournalList, TheNewestEntriesOfEveryKeptFileUpToItsBound) {
    const std::string saved = quorvex::journalPath().string();
    const fs::path folder = fs::path(saved).parent_path() / "rotated-list";
    fs::create_directories(folder);
    const fs::path path = folder / "journal.csv";
    const int bound = static_cast<int>(core::kJournalListEntries);
    writeFile(quorvex::rotatedJournalPath(path, 1), 0, bound);
    writeFile(quorvex::rotatedJournalPath(path, 2), bound, bound - 10);
    writeFile(path, 2 * bound - 10, 20);
    setJournal(path.string());
    const core::JournalListing listing = core::readJournalList();
    setJournal(saved);
    fs::remove_all(folder);

    EXPECT_FALSE(listing.problem);
    ASSERT_EQ(listing.rows.size(), core::kJournalListEntries);
    EXPECT_EQ(listing.rows.front().serial, "QVA" + std::to_string(2 * bound + 9));
    EXPECT_EQ(listing.rows[20].serial, "QVA" + std::to_string(2 * bound - 11))
        << "the kept file before follows";
    EXPECT_EQ(listing.rows.back().serial, "QVA" + std::to_string(bound + 10));
}

#ifndef _WIN32
TEST(JournalList, ShowsLocalTimeAndEscapedTextsAndTheExportKeepsTheStoredTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    quorvex::JournalRow row;
    row.time = "2026-12-17T14:10:43+08:00";
    row.run = "20261217T061043Z-000001";
    row.serial =
        "SN\xC2\x9B"
        "1";  // raw, as an older program wrote it
    row.mac = "02-51-56-00-00-01";
    row.face = "desktop";
    row.command = "manual";
    row.outcome = quorvex::JournalOutcome::Confirmed;
    const std::vector<core::JournalListRow> list = core::journalListRows({row});
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].localTime, "2026-12-17 15:10:43");
    EXPECT_EQ(list[0].time, "2026-12-17T14:10:43+08:00");
    EXPECT_EQ(list[0].serial, "SN\\u009B1");
    EXPECT_EQ(list[0].source, "手动输入");
    EXPECT_EQ(list[0].run, "000001");
    EXPECT_NE(core::journalListCsv(list).find("2026-12-17T14:10:43+08:00,手动输入,SN\\u009B1,"),
              std::string::npos);
}

TEST(JournalList, AFifoAtTheJournalIsSaidAtOnce) {
    const std::string saved = quorvex::journalPath().string();
    const fs::path folder = fs::path(saved).parent_path() / "fifo-list";
    fs::create_directories(folder);
    const fs::path path = folder / "journal.csv";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    setJournal(path.string());
    const core::JournalListing listing = core::readJournalList();
    setJournal(saved);
    fs::remove_all(folder);
    ASSERT_TRUE(listing.problem);
    std::string said;
    for (const auto& part : *listing.problem)
        said += part.text;
    EXPECT_NE(said.find(path.string() + " is a FIFO, not a regular file"), std::string::npos) << said;
    EXPECT_TRUE(listing.rows.empty());
}
#endif

// 来源: what made each move, from the row's face and command, the same words in both front-ends.
TEST(JournalList, TheSourceColumnNamesWhatMadeTheMove) {
    struct Case {
        const char* face;
        const char* command;
        const char* shown;
    };
    const Case cases[] = {
        {"desktop", "batch", "桌面批量"},  {"desktop", "onekey", "一键配网"},
        {"desktop", "manual", "手动输入"}, {"desktop", "release", "桌面释放保留"},
        {"desktop", "search", "桌面搜索"}, {"cli", "assign", "命令行 assign"},
        {"cli", "watch", "命令行 watch"},  {"cli", "undo", "撤销"},
        {"desktop", "undo", "撤销"},       {"cli", "x\x1b[2J", "命令行 ?"},
    };
    for (const Case& c : cases) {
        quorvex::JournalRow row;
        row.face = c.face;
        row.command = c.command;
        EXPECT_EQ(core::journalSourceWords(row), c.shown) << c.face << " " << c.command;
    }
}

}  // namespace
}  // namespace qvx
