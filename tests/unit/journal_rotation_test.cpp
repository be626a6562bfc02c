// The journal's kept files: rotation keeps every row, the checkpoint gives the current file what
// the whole record knows, a writer that dies mid-rotation loses nothing, and reading streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "journal_files.h"
#include "quorvex/journal.h"

namespace quorvex {
namespace {

// Small files: three rotations in a few dozen rows.
constexpr std::uintmax_t kSmallFile = 2000;

/// Step `n` of a mixed record: three printers, four addresses, two commands, runs of four rows.
JournalRow mixedStep(int n) {
    JournalRow row = sampleRow(n % 3);
    row.run = "20261217T06" + std::to_string(10 + n / 4 % 50) + "00Z-" + std::to_string(100000 + n / 4);
    row.mac = "02-4C-00-00-71-6" + std::to_string(n % 3);
    row.command = n % 5 == 0 ? "watch" : "batch";
    row.newAddress = "203.0.113." + std::to_string(30 + n % 4);
    row.outcome = n % 2 == 0 ? JournalOutcome::Sent
                             : (n % 7 == 1 ? JournalOutcome::NoAnswer : JournalOutcome::Confirmed);
    row.detail = "step " + std::to_string(n);
    return row;
}

std::vector<std::string> fileNames(const fs::path& path) {
    std::vector<std::string> names;
    for (const fs::path& file : journalFiles(path))
        names.push_back(file.filename().string());
    return names;
}

/// The latest entry under each key that `keyOf` gives, as its line.
std::map<std::string, std::string> latestBy(const std::vector<JournalRow>& entries,
                                            std::string (*keyOf)(const JournalRow&)) {
    std::map<std::string, std::string> latest;
    for (JournalRow entry : journalEntries(entries)) {
        entry.kind = JournalRowKind::Step;
        latest[keyOf(entry)] = journalLine(entry);
    }
    return latest;
}

std::string byMac(const JournalRow& row) {
    return row.mac;
}
std::string byAddress(const JournalRow& row) {
    return row.newAddress;
}
std::string byAddressMacCommand(const JournalRow& row) {
    return row.newAddress + " " + row.mac + " " + row.command;
}

struct StartCase {
    const char* name;
    bool earlierInstallation;  // a journal.1.csv and a current file as the one-rotation writer left them
};

class JournalRotation : public ::testing::TestWithParam<StartCase> {};

TEST_P(JournalRotation, EveryRowIsKeptInNumberedFilesAndReadBackInOrder) {
    TempFolder folder;
    const fs::path path = folder.path() / "journal.csv";
    std::vector<JournalRow> written;
    if (GetParam().earlierInstallation) {
        std::ofstream oldest(rotatedJournalPath(path), std::ios::binary);
        std::ofstream current(path, std::ios::binary);
        oldest << journalHeader() << "\n";
        current << journalHeader() << "\n";
        for (int n = 0; n < 6; ++n) {
            written.push_back(mixedStep(n));
            (n < 3 ? oldest : current) << journalLine(written.back());
        }
    }
    const std::string oldestBefore = readBytes(rotatedJournalPath(path));
    JournalWriter writer(path, kSmallFile);
    for (int n = 100; fileNames(path).size() < (GetParam().earlierInstallation ? 5u : 4u); ++n) {
        written.push_back(mixedStep(n));
        ASSERT_FALSE(writer.append(written.back()));
    }
    std::vector<std::string> expected{"journal.1.csv", "journal.2.csv", "journal.3.csv"};
    if (GetParam().earlierInstallation) expected.push_back("journal.4.csv");
    expected.push_back("journal.csv");
    EXPECT_EQ(fileNames(path), expected);
    if (GetParam().earlierInstallation) {
        EXPECT_EQ(readBytes(rotatedJournalPath(path)), oldestBefore);
    }

    const JournalReadResult read = readJournal(path);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.skipped, 0u);
    EXPECT_EQ(read.rows, written);
    // Each file after the oldest starts with its checkpoint, and no row is in two files' steps.
    for (const fs::path& file : journalFiles(path)) {
        if (file == rotatedJournalPath(path)) continue;
        JournalFileReader reader(file);
        JournalRow first;
        ASSERT_TRUE(reader.next(first)) << file;
        EXPECT_EQ(first.kind, JournalRowKind::Checkpoint) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JournalRotation,
                         ::testing::Values(StartCase{"fresh", false}, StartCase{"earlierInstallation", true}),
                         [](const ::testing::TestParamInfo<StartCase>& param) { return param.param.name; });

TEST(JournalCheckpoint, TheCurrentFileAloneKnowsWhatTheWholeRecordKnows) {
    TempFolder folder;
    const fs::path path = folder.path() / "journal.csv";
    JournalWriter writer(path, kSmallFile);
    for (int n = 0; n < 120; ++n)
        ASSERT_FALSE(writer.append(mixedStep(n)));
    ASSERT_GE(journalFiles(path).size(), 4u);

    const std::vector<JournalRow> all = readJournal(path).rows;
    const JournalReadResult current = readCurrentJournal(path);
    EXPECT_FALSE(current.error);
    EXPECT_LT(current.rows.size(), all.size());
    for (auto keyOf : {&byMac, &byAddress, &byAddressMacCommand})
        EXPECT_EQ(latestBy(current.rows, keyOf), latestBy(all, keyOf));
    EXPECT_EQ(latestSentRun(current.rows), latestSentRun(all));
    EXPECT_EQ(latestSentRun(all), mixedStep(118).run);
}

TEST(JournalCheckpoint, ItsRowsAreForeignLinesToOlderReaders) {
    JournalRow carried = sampleRow();
    carried.kind = JournalRowKind::Carried;
    carried.outcome = JournalOutcome::Confirmed;
    JournalRow mark = sampleRow();
    mark.kind = JournalRowKind::Checkpoint;
    for (const JournalRow& row : {carried, mark}) {
        const std::string line = journalLine(row);
        const std::optional<JournalRow> back =
            parseJournalLine(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->kind, row.kind);
    }
    EXPECT_NE(journalLine(carried).find(",checkpoint: confirmed,"), std::string::npos);
    // What an older program's reader asks of the outcome column.
    EXPECT_FALSE(parseJournalOutcome("checkpoint: confirmed"));
    EXPECT_FALSE(parseJournalOutcome("checkpoint"));
    EXPECT_TRUE(journalEntries({mark}).empty());
}

TEST(JournalCheckpoint, AWriterThatDiesBetweenTheRenameAndTheCheckpointLosesNothing) {
#ifdef _WIN32
    // A death test runs the test again from its start in a new process there, whose folder (named
    // by its process id) is another: the dying writer would never touch this one.
    GTEST_SKIP() << "a death test on Windows re-runs the test in a process of its own";
#endif
    TempFolder folder;
    const fs::path path = folder.path() / "journal.csv";
    std::vector<JournalRow> written;
    JournalWriter writer(path, kSmallFile);
    for (int n = 0; journalFiles(path).size() < 2; ++n) {
        written.push_back(mixedStep(n));
        ASSERT_FALSE(writer.append(written.back()));
    }
    EXPECT_EXIT(
        {
            JournalWriter dying(path, kSmallFile);
            dying.setAfterRotationRename([] { std::_Exit(7); });
            for (int n = 1000; n < 2000; ++n)
                dying.append(mixedStep(n));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(7), "");
    // The dying writer's rows before the rotation are written; its last one never was.
    for (int n = 1000; readJournal(path).rows.size() > written.size(); ++n)
        written.push_back(mixedStep(n));
    ASSERT_EQ(readJournal(path).rows.size(), written.size());
    const std::string sentRun = latestSentRun(readJournal(path).rows);
    ASSERT_FALSE(fs::exists(path)) << "the writer died after the rename";
    EXPECT_EQ(readJournal(path).rows, written);
    // A reader in the meantime makes the checkpoint for itself.
    const JournalReadResult meantime = readCurrentJournal(path);
    EXPECT_FALSE(meantime.error);
    EXPECT_EQ(latestSentRun(meantime.rows), sentRun);

    // The next writer makes it before its append.
    written.push_back(mixedStep(2000));
    ASSERT_FALSE(JournalWriter(path, kSmallFile).append(written.back()));
    JournalFileReader reader(path);
    JournalRow first;
    ASSERT_TRUE(reader.next(first));
    EXPECT_EQ(first.kind, JournalRowKind::Checkpoint);
    EXPECT_EQ(readJournal(path).rows, written);
    for (auto keyOf : {&byMac, &byAddress, &byAddressMacCommand})
        EXPECT_EQ(latestBy(readCurrentJournal(path).rows, keyOf), latestBy(written, keyOf));
}

TEST(JournalRotationTorn, ATornLineAtAFilesEndStaysOneSkippedLineAfterTheRotation) {
    TempFolder folder;
    const fs::path path = folder.path() / "journal.csv";
    JournalWriter writer(path, kSmallFile);
    std::vector<JournalRow> written{mixedStep(0)};
    ASSERT_FALSE(writer.append(written.back()));
    const std::string torn = journalLine(mixedStep(1));
    std::ofstream(path, std::ios::binary | std::ios::app) << torn.substr(0, torn.size() / 2);
    for (int n = 2; journalFiles(path).size() < 3; ++n) {
        written.push_back(mixedStep(n));
        ASSERT_FALSE(writer.append(written.back()));
    }
    const JournalReadResult read = readJournal(path);
    EXPECT_EQ(read.rows, written);
    EXPECT_EQ(read.skipped, 1u);
    EXPECT_EQ(readCurrentJournal(path).skipped, 0u);
}

TEST(JournalFilesFor, SinceAndARunsStartPassOverTheFilesThatCannotHoldThem) {
    TempFolder folder;
    const fs::path path = folder.path() / "journal.csv";
    // January, March and May, each in a file of its own.
    const std::pair<fs::path, const char*> files[] = {
        {rotatedJournalPath(path, 1), "01"}, {rotatedJournalPath(path, 2), "03"}, {path, "05"}};
    for (const auto& [file, month] : files) {
        std::ofstream out(file, std::ios::binary);
        out << journalHeader() << "\n";
        for (int day = 1; day < 10; ++day) {
            JournalRow row = mixedStep(day);
            row.time = std::string("2026-") + month + "-0" + std::to_string(day) + "T00:00:00Z";
            out << journalLine(row);
        }
    }
    ASSERT_EQ(fileNames(path).size(), 3u);
    const auto wanted = [&](JournalFilter filter) {
        std::vector<std::string> names;
        for (const fs::path& file : journalFilesFor(path, filter))
            names.push_back(file.filename().string());
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(wanted({}), (Names{"journal.1.csv", "journal.2.csv", "journal.csv"}));
    EXPECT_EQ(wanted({{}, {}, parseJournalTime("2026-04-15"), {}}), (Names{"journal.csv"}));
    EXPECT_EQ(wanted({{}, {}, parseJournalTime("2026-03-05"), {}}), (Names{"journal.2.csv", "journal.csv"}));
    EXPECT_EQ(wanted({{}, {}, {}, std::string("20260420T000000Z-0000aa")}),
              (Names{"journal.2.csv", "journal.csv"}));
    EXPECT_EQ(wanted({{}, {}, {}, std::string("a run of no time")}), wanted({}));
    EXPECT_EQ(journalRunStart("20261217T141043Z-3f9a2c"), parseJournalTime("2026-12-17T14:10:43Z"));
}

TEST(JournalEntryStream, AWideWindowGivesTheEntriesOfTheWholeRowsAndANarrowOneSplitsFarSteps) {
    // Two moves whose steps interleave: A sent, B sent, A confirmed, B no answer.
    JournalRow a = sampleRow(1), b = sampleRow(2);
    std::vector<JournalRow> rows{a, b, a, b};
    rows[2].outcome = JournalOutcome::Confirmed;
    rows[3].outcome = JournalOutcome::NoAnswer;
    for (const std::size_t window : {std::size_t{2}, std::size_t{1}}) {
        std::vector<JournalRow> streamed;
        JournalEntryStream stream({}, window, [&](JournalRow&& entry) { streamed.push_back(entry); });
        for (const JournalRow& row : rows)
            stream.add(row);
        stream.finish();
        if (window == 2) {
            EXPECT_EQ(streamed, journalEntries(rows));
            EXPECT_EQ(streamed.size(), 2u);
        } else {
            // Each move has left when its outcome comes: the outcomes are entries of their own.
            EXPECT_EQ(streamed.size(), 4u);
        }
    }
}

}  // namespace
}  // namespace quorvex
