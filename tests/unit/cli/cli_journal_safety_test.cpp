// The commands over a record that is unsafe to act on: a FIFO where the journal or a kept file
// belongs is refused at once with its name, a held lock ends on a stop, and what the journal shows
// people is their local time and escaped text, also for rows an older program left raw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "../time_zone.h"
#include "fake_core.h"
#include "quorvex/journal.h"

namespace quorvex::cli::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class SafetyFolder {
  public:
    SafetyFolder() : m_path(fs::temp_directory_path() / ("qvx-cli-safety-" + std::to_string(getpid()))) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        fs::permissions(m_path, fs::perms::owner_all);
    }
    ~SafetyFolder() { fs::remove_all(m_path); }
    std::string file() const { return (m_path / "journal.csv").string(); }

  private:
    fs::path m_path;
};

struct FifoCase {
    const char* name;
    bool kept;  ///< the FIFO at journal.1.csv; else at journal.csv
    std::vector<std::string> args;
    ExitCode exit;
    std::string before;  ///< standard error up to the FIFO's name
    std::string after;   ///< what follows the message
};

class FifoJournal : public ::testing::TestWithParam<FifoCase> {};

TEST_P(FifoJournal, IsRefusedAtOnceNamingTheFileAndNothingIsSent) {
    const FifoCase& c = GetParam();
    SafetyFolder folder;
    FakeCore core;
    core.printers = {makePrinter("02-51-56-00-00-01", "QVL1", "203.0.113.20")};
    if (c.kept) {
        ASSERT_EQ(
            runWith(core, {"--journal", folder.file(), "assign", "02-51-56-00-00-01", "203.0.113.21"}).code,
            0);
    }
    const std::string fifo = c.kept ? rotatedJournalPath(folder.file()).string() : folder.file();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::size_t sentBefore = core.assignCalls.size();
    std::vector<std::string> args{"--journal", folder.file()};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const auto start = Clock::now();
    const CliRun run = runWith(core, args);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(run.code, code(c.exit));
    EXPECT_EQ(run.err, "quorvex-cli: " + c.before + folder.file() + ": " + fifo +
                           " is a FIFO, not a regular file: the journal keeps regular files only" + c.after +
                           "\n");
    EXPECT_EQ(core.assignCalls.size(), sentBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FifoJournal,
    ::testing::Values(
        FifoCase{"history", false, {"history"}, ExitCode::InvalidInput, "cannot read the journal ", ""},
        FifoCase{"history_csv",
                 false,
                 {"history", "--csv"},
                 ExitCode::InvalidInput,
                 "cannot read the journal ",
                 ""},
        FifoCase{"assign",
                 false,
                 {"assign", "02-51-56-00-00-01", "203.0.113.50"},
                 ExitCode::JournalFailure,
                 "cannot write the journal ",
                 " (--no-journal sends without one): nothing sent"},
        FifoCase{"undo", false, {"undo", "--last"}, ExitCode::InvalidInput, "cannot read the journal ", ""},
        FifoCase{"kept_history", true, {"history"}, ExitCode::InvalidInput, "cannot read the journal ", ""},
        FifoCase{
            "kept_undo", true, {"undo", "--last"}, ExitCode::InvalidInput, "cannot read the journal ", ""}),
    [](const ::testing::TestParamInfo<FifoCase>& param) { return std::string(param.param.name); });

TEST(JournalLockHeld, AStopEndsTheWaitAndNothingIsSent) {
    SafetyFolder folder;
    const std::string lock = folder.file() + ".lock";
    const int held = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    FakeCore core;
    core.printers = {makePrinter("02-51-56-00-00-01", "QVL1", "203.0.113.20")};
    ScriptedStop stop;
    stop.armed = true;  // Ctrl-C already caught
    stop.signal = SIGINT;
    core.stop = &stop;
    const auto start = Clock::now();
    const CliRun run =
        runWith(core, {"--journal", folder.file(), "assign", "02-51-56-00-00-01", "203.0.113.50"});
    close(held);
    EXPECT_LT(Clock::now() - start, 1s) << "not the whole wait";
    EXPECT_EQ(run.code, code(ExitCode::JournalFailure));
    EXPECT_EQ(run.err, "quorvex-cli: cannot write the journal " + folder.file() +
                           ": stopped while waiting for the journal's lock " + lock +
                           " (--no-journal sends without one): nothing sent\n");
    EXPECT_TRUE(core.sentNothing());
}

TEST(HistoryForPeople, TheTableShowsLocalTimeAndEveryFormEscapesAnOlderFilesRawControls) {
    SafetyFolder folder;
    // A row as an older program wrote it: the printer's C1 and bidirectional controls raw.
    std::ofstream(folder.file(), std::ios::binary)
        << journalHeader() << "\n"
        << "2026-12-17T14:10:43+08:00,20261217T061043Z-00abcd,cli,assign,eth0,203.0.113.10/24,"
           "SN\xC2\x9B"
           "1\xE2\x80\xAE"
           "2,02-51-56-00-00-01,203.0.113.20,203.0.113.50,255.255.255.0,"
           "203.0.113.1,confirmed,\xE2\x81\xA6ok\n";
    TimeZone zone("UTC0");
    FakeCore core;

    const CliRun table = runWith(core, {"--journal", folder.file(), "history"});
    ASSERT_EQ(table.code, 0) << table.err;
    ASSERT_EQ(table.outLines().size(), 2u) << table.out;
    EXPECT_TRUE(table.outLines()[1].starts_with("2026-12-17 06:10:43  cli assign  SN\\u009B1\\u202E2  "))
        << table.out;

    const CliRun csv = runWith(core, {"--journal", folder.file(), "history", "--csv"});
    ASSERT_EQ(csv.outLines().size(), 2u);
    EXPECT_EQ(csv.outLines()[1],
              "2026-12-17T14:10:43+08:00,20261217T061043Z-00abcd,cli,assign,eth0,203.0.113.10/24,"
              "SN\\u009B1\\u202E2,02-51-56-00-00-01,203.0.113.20,203.0.113.50,255.255.255.0,203.0.113.1,"
              "confirmed,\\u2066ok");

    const CliRun asJson = runWith(core, {"--journal", folder.file(), "history", "--json"});
    const nlohmann::json rows = nlohmann::json::parse(asJson.out)["rows"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["time"], "2026-12-17T14:10:43+08:00");
    EXPECT_EQ(rows[0]["serial"], "SN\\u009B1\\u202E2");
    EXPECT_EQ(rows[0]["detail"], "\\u2066ok");
}

}  // namespace
}  // namespace quorvex::cli::testing
