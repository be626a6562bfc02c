// The desktop program's 操作记录 list over a journal that rotated: the newest entries first, across
// the kept files, up to its bound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace qvx
