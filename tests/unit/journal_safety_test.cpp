// The record is safe to act on: a FIFO, device or folder where a file of the journal belongs is
// refused at once, a lock another process holds is waited for a bounded time (a stop ends the
// wait), the lock is the owner's alone, and printers' texts cannot steer what shows them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "journal_files.h"
#include "quorvex/journal.h"
#include "quorvex/shown_text.h"
#include "time_zone.h"

namespace quorvex {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

fs::path lockOf(const fs::path& journal) {
    return journal.string() + ".lock";
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

/// The journal's lock held through another open file description, as another process holds it.
class HeldLock {
  public:
    explicit HeldLock(const fs::path& journal) : m_fd(open(lockOf(journal).c_str(), O_RDWR | O_CREAT, 0600)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(flock(m_fd, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock() { release(); }
    void release() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
};

struct NotAFileCase {
    const char* name;
    bool fifo;  ///< a FIFO; else a folder
    bool kept;  ///< at the newest kept file's path; else at the journal's
    std::string said;
};

class NotAFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFile, IsRefusedAtOnceByWriterAndReadersWithItsName) {
    const NotAFileCase& c = GetParam();
    TempFolder folder;
    const fs::path journal = folder.path() / "journal.csv";
    const fs::path bad = c.kept ? rotatedJournalPath(journal) : journal;
    if (c.kept) {
        // A current file without its checkpoint: the next append makes one from the kept file.
        JournalWriter(journal).append(sampleRow());
    }
    if (c.fifo)
        ASSERT_EQ(mkfifo(bad.c_str(), 0600), 0);
    else
        fs::create_directory(bad);

    const auto start = Clock::now();
    JournalWriter writer(journal);
    const std::error_code appended = c.kept ? writer.append(sampleRow(2)) : writer.open();
    ASSERT_TRUE(appended);
    const std::string text = writer.problemText(appended);
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    if (c.kept) {
        EXPECT_NE(text.find(bad.string()), std::string::npos) << text;
    }

    JournalFileReader reader(bad);
    EXPECT_TRUE(reader.error());
    JournalRow row;
    EXPECT_FALSE(reader.next(row));
    const JournalReadResult all = readJournal(journal);
    EXPECT_TRUE(all.error);
    EXPECT_EQ(all.errorFile, bad);
    const JournalReadResult current = readCurrentJournal(journal);
    EXPECT_TRUE(current.error);
    EXPECT_EQ(current.errorFile, bad);
    EXPECT_NE(journalProblemText(journal, current.errorFile, current.error).find(c.said), std::string::npos);
    EXPECT_LT(Clock::now() - start, 1s) << "nothing waits on it";
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotAFile,
    ::testing::Values(NotAFileCase{"fifo", true, false, "is a FIFO, not a regular file"},
                      NotAFileCase{"folder", false, false, "Is a directory"},
                      NotAFileCase{"kept_fifo", true, true, "journal.1.csv is a FIFO, not a regular file"},
                      NotAFileCase{"kept_folder", false, true, "journal.1.csv: Is a directory"}),
    [](const ::testing::TestParamInfo<NotAFileCase>& param) { return std::string(param.param.name); });

TEST(JournalLock, AFifoOrFolderAtTheLocksPathIsRefused) {
    TempFolder folder;
    const fs::path journal = folder.path() / "journal.csv";
    ASSERT_EQ(mkfifo(lockOf(journal).c_str(), 0600), 0);
    JournalWriter writer(journal);
    const std::error_code error = writer.open();
    EXPECT_EQ(error, JournalError::NotRegularFile);
    EXPECT_EQ(
        writer.problemText(error),
        lockOf(journal).string() + " is a FIFO, not a regular file: the journal keeps regular files only");
}

TEST(JournalLock, HeldByAnotherIsWaitedForThenRefusedNamingTheLock) {
    TempFolder folder;
    const fs::path journal = folder.path() / "journal.csv";
    ASSERT_FALSE(JournalWriter(journal).open());
    HeldLock held(journal);
    JournalWriter writer(journal);
    writer.setLockWait(200ms);
    const auto start = Clock::now();
    const std::error_code error = writer.append(sampleRow());
    const auto waited = Clock::now() - start;
    EXPECT_EQ(error, JournalError::LockHeld);
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 1s);
    EXPECT_TRUE(writer.problemText(error).starts_with("the journal's lock " + lockOf(journal).string() +
                                                      " is held by another process; "))
        << writer.problemText(error);
    EXPECT_TRUE(readJournal(journal).rows.empty());
}

TEST(JournalLock, LetGoDuringTheWaitIsTaken) {
    TempFolder folder;
    const fs::path journal = folder.path() / "journal.csv";
    HeldLock held(journal);
    std::thread letGo([&] {
        std::this_thread::sleep_for(150ms);
        held.release();
    });
    JournalWriter writer(journal);
    writer.setLockWait(5s);
    const auto start = Clock::now();
    const std::error_code error = writer.append(sampleRow());
    letGo.join();
    EXPECT_FALSE(error) << error.message();
    EXPECT_GE(Clock::now() - start, 150ms);
    EXPECT_EQ(readJournal(journal).rows.size(), 1u);
}

TEST(JournalLock, AStopAskedEndsTheWaitAtOnce) {
    TempFolder folder;
    const fs::path journal = folder.path() / "journal.csv";
    HeldLock held(journal);
    JournalWriter writer(journal);
    std::atomic<bool> stop{false};
    writer.setLockWait(10s, [&] { return stop.load(); });
    std::thread asker([&] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    const auto start = Clock::now();
    const std::error_code error = writer.append(sampleRow());
    asker.join();
    EXPECT_EQ(error, JournalError::Stopped);
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(writer.problemText(error),
              "stopped while waiting for the journal's lock " + lockOf(journal).string());
}

TEST(JournalLock, IsTheOwnersAloneInAFolderOnlyTheOwnerWrites) {
    TempFolder folder;
    const fs::path made = folder.path() / "state" / "quorvex";
    const fs::path journal = made / "journal.csv";
    ASSERT_FALSE(JournalWriter(journal).open());
    EXPECT_EQ(modeOf(made), 0700u);
    EXPECT_EQ(modeOf(made.parent_path()), 0700u);
    EXPECT_EQ(modeOf(lockOf(journal)), 0600u);

    // A lock an older version left readable by everyone is made the owner's.
    chmod(lockOf(journal).c_str(), 0644);
    ASSERT_FALSE(JournalWriter(journal).append(sampleRow()));
    EXPECT_EQ(modeOf(lockOf(journal)), 0600u);

    // Others who may write the folder could hold or replace the lock: refused, with the way out.
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    JournalWriter writer(shared / "journal.csv");
    const std::error_code error = writer.open();
    EXPECT_EQ(error, JournalError::UnsafeFolder);
    EXPECT_NE(writer.problemText(error).find("chmod go-w " + shared.string()), std::string::npos)
        << writer.problemText(error);
    EXPECT_FALSE(fs::exists(shared / "journal.csv"));
}

struct ControlCase {
    const char* name;
    std::string serial;
    std::string written;
};

class JournalControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(JournalControl, IsEscapedAsEveryOutputEscapesIt) {
    const ControlCase& c = GetParam();
    JournalRow row = sampleRow();
    row.serial = c.serial;
    row.detail = "reply " + c.serial;
    const std::string line = journalLine(row);
    EXPECT_NE(line.find("," + c.written + ","), std::string::npos) << line;
    EXPECT_NE(line.find(",reply " + c.written + "\n"), std::string::npos) << line;
    EXPECT_EQ(recordText(c.serial), shownText(c.serial, std::string::npos)) << "the forms agree";
    // A row of an older file that holds the raw text is written safe again, and stays so.
    const std::optional<JournalRow> back = parseJournalLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(journalLine(*back), line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JournalControl,
    ::testing::Values(ControlCase{"c1_csi",
                                  "SN\xC2\x9B"
                                  "31m",
                                  "SN\\u009B31m"},
                      ControlCase{"right_to_left_override",
                                  "SN\xE2\x80\xAE"
                                  "123",
                                  "SN\\u202E123"},
                      ControlCase{"left_to_right_isolate", "\xE2\x81\xA6SN9", "\\u2066SN9"},
                      ControlCase{"chinese_serial", "打印机序列号A01", "打印机序列号A01"}),
    [](const ::testing::TestParamInfo<ControlCase>& param) { return std::string(param.param.name); });

struct PeopleTimeCase {
    const char* zone;
    const char* stored;
    const char* shown;
};

class PeopleTime : public ::testing::TestWithParam<PeopleTimeCase> {};

TEST_P(PeopleTime, IsThePcsLocalTime) {
    const PeopleTimeCase& c = GetParam();
    TimeZone zone(c.zone);
    EXPECT_EQ(journalTimeForPeople(c.stored), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeopleTime,
    ::testing::Values(
        PeopleTimeCase{"UTC0", "2026-12-17T14:10:43+08:00", "2026-12-17 06:10:43"},
        PeopleTimeCase{"CST-8", "2026-12-17T14:10:43+08:00", "2026-12-17 14:10:43"},
        PeopleTimeCase{"JST-9", "2026-12-17T14:10:43+08:00", "2026-12-17 15:10:43"},
        PeopleTimeCase{"CST-8", "2026-12-17T14:44:33Z", "2026-12-17 22:44:33"},
        PeopleTimeCase{"EST5EDT,M3.2.0,M11.1.0", "2026-07-01T12:00:00+00:00", "2026-07-01 08:00:00"},
        PeopleTimeCase{"EST5EDT,M3.2.0,M11.1.0", "2026-12-31T23:30:00-05:00", "2026-12-31 23:30:00"},
        PeopleTimeCase{"CST-8", "yesterday", "yesterday"},
        PeopleTimeCase{"CST-8", "2026-13-01T00:00:00Z", "2026-13-01T00:00:00Z"}));

}  // namespace
}  // namespace quorvex
