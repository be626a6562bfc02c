// A journal whose disk fills after the start check: no request leaves without its "sent" row on
// the disk, sending stops at the first row that cannot be written, what was sent is confirmed,
// and the rows that could not be written reach standard error. On a real full tmpfs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <set>

#include "../small_disk.h"
#include "fake_core.h"
#include "quorvex/journal.h"
#include "run_journal.h"
#include "watch.h"

namespace quorvex::cli::testing {
namespace {

constexpr int kPrinters = 32;

/// The batch file of printers 1..kPrinters, each to 203.0.113.(100 + n).
std::string batchOf32() {
    std::string plan = "mac,ip\n";
    for (int n = 1; n <= kPrinters; ++n)
        plan += printer(n, "").mac + ",203.0.113." + std::to_string(100 + n) + "\n";
    return plan;
}

/// The rows standard error carries after kUnwrittenRowPrefix, read back as rows.
std::vector<JournalRow> unwrittenRows(const CliRun& run) {
    std::vector<JournalRow> rows;
    for (const std::string& line : run.errLines()) {
        if (!line.starts_with(kUnwrittenRowPrefix)) continue;
        const std::optional<JournalRow> row = parseJournalLine(line.substr(kUnwrittenRowPrefix.size()));
        EXPECT_TRUE(row) << line;
        if (row) rows.push_back(*row);
    }
    return rows;
}

/// What a run on a disk that fills after the start check leaves behind.
struct FilledRun {
    CliRun run;
    std::vector<std::string> requested;   ///< the MAC of every request that left, in order
    std::vector<std::string> unrecorded;  ///< requests that left without their "sent" row on the disk
    std::vector<JournalRow> onDisk;
};

/// Runs `args` (a --journal on `disk` first) with the disk filled as the first request leaves.
FilledRun runFillingAtFirstSend(FakeCore& core, quorvex::testing::SmallDisk& disk,
                                std::vector<std::string> args, const std::string& input = "") {
    const std::string file = (disk.path() / "journal.csv").string();
    FilledRun result;
    core.onSend = [&](const AssignEntry& entry) {
        const std::string mac = entry.mac.toString();
        bool recorded = false;
        for (const JournalRow& row : readJournal(file).rows)
            recorded = recorded || (row.mac == mac && row.outcome == JournalOutcome::Sent);
        if (!recorded) result.unrecorded.push_back(mac);
        if (result.requested.empty()) disk.fill();
        result.requested.push_back(mac);
    };
    args.insert(args.begin(), {"--journal", file});
    result.run = runWith(core, args, input);
    const JournalReadResult read = readJournal(file);
    EXPECT_EQ(read.skipped, 0u) << "a row cut off by the full disk stayed in the file";
    result.onDisk = read.rows;
    return result;
}

std::size_t sentRows(const std::vector<JournalRow>& rows) {
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const JournalRow& row) { return row.outcome == JournalOutcome::Sent; }));
}

TEST(FullJournal, ABatchStopsAtTheFirstSentRowThatCannotBeWritten) {
    quorvex::testing::SmallDisk disk("qvx-cli-full-journal", "256k");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    FakeCore core;
    for (int n = 1; n <= kPrinters; ++n)
        core.printers.push_back(printer(n, "203.0.113." + std::to_string(20 + n)));
    core.printers[0].missesRequests = 1;  // would be sent again, were anything still sent
    const FilledRun filled = runFillingAtFirstSend(core, disk, {"batch", "-"}, batchOf32());
    const CliRun& run = filled.run;

    EXPECT_EQ(run.code, code(ExitCode::JournalFailure)) << run.err;
    EXPECT_TRUE(filled.unrecorded.empty()) << filled.unrecorded.front();
    const std::size_t sent = filled.requested.size();
    EXPECT_EQ(sent, sentRows(filled.onDisk));
    // The rows ran out midway: some printers went, the rest did not.
    ASSERT_GT(sent, 1u);
    ASSERT_LT(sent, static_cast<std::size_t>(kPrinters));
    EXPECT_EQ(core.assignCalls.size(), 1u) << "sent again after the journal failed";

    // Those sent are confirmed (but the first, which missed its one request); the others say why not.
    const std::string full = "could not write to the journal " + (disk.path() / "journal.csv").string() +
                             ": No space left on device";
    EXPECT_NE(run.out.find(std::to_string(sent - 1) + " of 32 confirmed"), std::string::npos) << run.out;
    for (std::size_t i = sent; i < kPrinters; ++i) {
        EXPECT_EQ(core.printers[i].address, ip("203.0.113." + std::to_string(21 + i)));
        EXPECT_NE(run.out.find("line " + std::to_string(i + 2) + ": not sent: " + full), std::string::npos)
            << i << "\n"
            << run.out;
    }
    EXPECT_NE(run.err.find("quorvex-cli: " + full + ": sending stopped"), std::string::npos) << run.err;

    // Every outcome row is on standard error, since the disk stays full.
    std::map<std::string, JournalOutcome> outcomes;
    for (const JournalRow& row : unwrittenRows(run))
        outcomes[row.mac] = row.outcome;
    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kPrinters)) << run.err;
    for (std::size_t i = 0; i < kPrinters; ++i) {
        const JournalOutcome expected = i == 0     ? JournalOutcome::NoAnswer
                                        : i < sent ? JournalOutcome::Confirmed
                                                   : JournalOutcome::NotSent;
        EXPECT_EQ(outcomes[core.printers[i].mac], expected) << i;
    }
}

TEST(FullJournal, ASingleAssignThatCannotBeRecordedIsNotSent) {
    quorvex::testing::SmallDisk disk("qvx-cli-full-assign", "256k");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    const std::string file = (disk.path() / "journal.csv").string();
    // Full as the discovery begins: after the start check, before the row.
    core.beforeDiscover = [&] {
        disk.fill();
        // The header's page still has room: the shortest rows there are take it up.
        JournalWriter writer(file);
        for (int i = 0; i < 1000 && !writer.append(JournalRow{}); ++i) {
        }
    };
    const CliRun run =
        runWith(core, {"--journal", file, "assign", "--json", "02-51-56-00-00-01", "203.0.113.50"});
    EXPECT_EQ(run.code, code(ExitCode::JournalFailure)) << run.err;
    EXPECT_EQ(core.assignCalls.size(), 1u);
    EXPECT_EQ(core.printers[0].address, ip("203.0.113.20"));
    const nlohmann::json body = nlohmann::json::parse(run.out);
    EXPECT_EQ(body["results"][0]["status"], "not_sent");
    EXPECT_NE(body["results"][0]["seen"].get<std::string>().find("No space left on device"),
              std::string::npos);
    EXPECT_EQ(sentRows(readJournal(file).rows), 0u);
    const std::vector<JournalRow> unwritten = unwrittenRows(run);
    ASSERT_EQ(unwritten.size(), 1u) << run.err;
    EXPECT_EQ(unwritten[0].outcome, JournalOutcome::NotSent);
    EXPECT_EQ(unwritten[0].newAddress, "203.0.113.50");
}

TEST(FullJournal, AWatchStopsMovingPrintersAndSaysSoOnce) {
    quorvex::testing::SmallDisk disk("qvx-cli-full-watch", "256k");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    FakeCore core;
    for (int n = 1; n <= kPrinters; ++n)
        core.printers.push_back(printer(n, "198.51.100." + std::to_string(100 + n)));
    ScriptedStop stop;  // a stop long after the watch should have stopped itself
    core.stop = &stop;
    core.beforeDiscover = [&] {
        if (core.slept >= std::chrono::seconds(60)) stop.signal = SIGINT;
    };
    const FilledRun filled = runFillingAtFirstSend(
        core, disk, {"watch", "--json", "--any-printer", "--pool", "203.0.113.100-203.0.113.199"});
    const CliRun& run = filled.run;

    EXPECT_EQ(run.code, code(ExitCode::JournalFailure)) << run.err;
    EXPECT_LT(core.slept, std::chrono::seconds(60)) << "the watch went on";
    EXPECT_TRUE(filled.unrecorded.empty()) << filled.unrecorded.front();
    const std::size_t sent = filled.requested.size();
    EXPECT_EQ(sent, sentRows(filled.onDisk));
    ASSERT_GT(sent, 1u);
    ASSERT_LT(sent, static_cast<std::size_t>(kPrinters));
    // A few moves a round: the rounds before the disk filled were journaled whole.
    ASSERT_GE(core.assignCalls.size(), 1u);
    EXPECT_LE(core.assignCalls.size(),
              (static_cast<std::size_t>(kPrinters) + kWatchMovesPerRound - 1) / kWatchMovesPerRound);

    std::vector<std::string> failures, confirmed;
    nlohmann::json stopped;
    for (const std::string& line : run.outLines()) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "failure") failures.push_back(event["message"]);
        if (event["event"] == "confirmed") confirmed.push_back(event["mac"]);
        if (event["event"] == "stopped") stopped = event;
    }
    ASSERT_EQ(failures.size(), 1u) << run.out;
    EXPECT_NE(failures[0].find("No space left on device: the watch stops"), std::string::npos) << failures[0];
    EXPECT_EQ(confirmed.size(), sent);
    EXPECT_EQ(stopped["moved"], sent);
    EXPECT_EQ(stopped["signal"], nullptr);
    // What a restarted watch must know, that these addresses were given, is on standard error.
    std::set<std::string> given;
    for (const JournalRow& row : unwrittenRows(run))
        if (row.outcome == JournalOutcome::Confirmed) given.insert(row.newAddress);
    for (const JournalRow& row : filled.onDisk)
        if (row.outcome == JournalOutcome::Confirmed) {
            EXPECT_TRUE(given.insert(row.newAddress).second);
        }
    EXPECT_EQ(given.size(), sent) << run.err;
}

}  // namespace
}  // namespace quorvex::cli::testing
