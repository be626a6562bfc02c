// release over the scripted core: a reservation ended by address, MAC or serial number and
// journaled; what it refuses; history of released and seen rows; discover teaching the record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "fake_core.h"
#include "reserved_journal.h"
#ifndef _WIN32
#include "../small_disk.h"
#endif

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

/// .60 kept for printer 2, .61 for printer 3.
void writeTwoReservations(const TempJournal& journal) {
    std::vector<JournalRow> rows = movedRows(2, "203.0.113.60");
    const std::vector<JournalRow> other = movedRows(3, "203.0.113.61");
    rows.insert(rows.end(), other.begin(), other.end());
    journal.write(rows);
}

class ReleaseByName : public ::testing::TestWithParam<std::string> {};

TEST_P(ReleaseByName, EndsTheReservationAndJournalsItWithThePcsSide) {
    TempJournal journal;
    writeTwoReservations(journal);
    const std::size_t before = journal.rows().size();
    FakeCore core;
    const CliRun run = runWith(core, {"--journal", journal.file(), "release", GetParam()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "released 203.0.113.60, reserved for " + holderText(2) + "\n");
    EXPECT_EQ(run.err, "");

    const std::vector<JournalRow> rows = journal.rows();
    ASSERT_EQ(rows.size(), before + 1);
    const JournalRow& released = rows.back();
    EXPECT_EQ(released.outcome, JournalOutcome::Released);
    EXPECT_EQ(released.face, "cli");
    EXPECT_EQ(released.command, "release");
    EXPECT_EQ(released.adapter, "eth0");
    EXPECT_EQ(released.local, "203.0.113.10/24");
    EXPECT_EQ(released.mac, "02-51-56-00-00-02");
    EXPECT_EQ(released.serial, "QVL0000002");
    EXPECT_EQ(released.oldAddress, "203.0.113.60");
    EXPECT_TRUE(parseJournalTime(released.time));
    EXPECT_NE(released.run, rows.front().run);
    const Reservations after = journal.reservations();
    EXPECT_EQ(after.find(ip("203.0.113.60")), nullptr);
    ASSERT_NE(after.find(ip("203.0.113.61")), nullptr);  // the other stays

    // Released once: a second time there is nothing to release.
    const CliRun again = runWith(core, {"--journal", journal.file(), "release", GetParam()});
    EXPECT_EQ(again.code, code(ExitCode::InvalidInput));
    EXPECT_EQ(journal.rows().size(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ReleaseByName,
                         ::testing::Values("203.0.113.60", "02-51-56-00-00-02", "02:51:56:00:00:02",
                                           "025156000002", "QVL0000002"));

TEST(Release, AsJsonAndEverySerialsReservationAtOnce) {
    TempJournal journal;
    // Two printers that sent the same serial number (a fault of theirs): both released.
    std::vector<JournalRow> rows = movedRows(2, "203.0.113.60");
    std::vector<JournalRow> twin = movedRows(3, "203.0.113.61");
    for (JournalRow& row : twin)
        row.serial = "QVL0000002";
    rows.insert(rows.end(), twin.begin(), twin.end());
    journal.write(rows);
    FakeCore core;
    const CliRun run = runWith(core, {"--journal", journal.file(), "release", "QVL0000002", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    const json body = json::parse(run.out);
    EXPECT_EQ(body["journal"], journal.file());
    EXPECT_EQ(body["run"], journal.rows().back().run);
    ASSERT_EQ(body["released"].size(), 2u);
    EXPECT_EQ(body["released"][0], (json{{"address", "203.0.113.60"},
                                         {"mac", "02-51-56-00-00-02"},
                                         {"serial", "QVL0000002"},
                                         {"since", kReservedSince},
                                         {"run", "20261217T144433Z-2"}}));
    EXPECT_EQ(body["released"][1]["address"], "203.0.113.61");
    EXPECT_TRUE(journal.reservations().empty());
}

struct RefusalCase {
    std::vector<std::string> args;  ///< after --journal FILE (or in place of it)
    int exitCode;
    std::string err;  ///< part of standard error
};

TEST(Release, WhatItRefusesIsSaidAndWritesNothing) {
    const std::vector<RefusalCase> cases = {
        {{"release", "203.0.113.99"},
         code(ExitCode::InvalidInput),
         "nothing is reserved under \"203.0.113.99\""},
        {{"release", "02-51-56-00-00-09"}, code(ExitCode::InvalidInput), "nothing is reserved under"},
        {{"release", "NOSUCH"}, code(ExitCode::InvalidInput), "nothing is reserved under \"NOSUCH\""},
        {{"release", "QVL00000020000"},
         code(ExitCode::InvalidInput),
         "\"QVL00000020000\" is no address, MAC or serial number"},
        {{"release", ""}, code(ExitCode::InvalidInput), "is no address, MAC or serial number"},
        {{"release", "203.0.113.999"}, code(ExitCode::InvalidInput), "is no address, MAC or serial number"},
        {{"release"}, code(ExitCode::Usage), "NAME"},
        {{"--no-journal", "release", "203.0.113.60"}, code(ExitCode::Usage), "not with --no-journal"},
    };
    TempJournal journal;
    writeTwoReservations(journal);
    const JournalNamed named(journal.file());
    const std::size_t before = journal.rows().size();
    for (const RefusalCase& c : cases) {
        FakeCore core;
        std::vector<std::string> args = c.args;
        if (args.front() != "--no-journal") args.insert(args.begin(), {"--journal", journal.file()});
        const CliRun run = runWith(core, args);
        EXPECT_EQ(run.code, c.exitCode) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args.back() << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args.back();
        EXPECT_EQ(journal.rows().size(), before) << c.args.back();
    }
    FakeCore core;
    const CliRun asJson = runWith(core, {"--journal", journal.file(), "release", "203.0.113.99", "--json"});
    EXPECT_EQ(json::parse(asJson.out)["released"], json::array());
    EXPECT_NE(json::parse(asJson.out)["errors"][0]["message"].get<std::string>().find("nothing is reserved"),
              std::string::npos);
}

TEST(ReleaseHistory, ShowsReleasedAndSeenRowsInEveryFormAndByPrinter) {
    TempJournal journal;
    writeTwoReservations(journal);
    FakeCore core;
    core.printers = {printer(3, "203.0.113.30")};  // away from .61: discover learns it
    ASSERT_EQ(runWith(core, {"--journal", journal.file(), "discover"}).code, 0);
    ASSERT_EQ(runWith(core, {"--journal", journal.file(), "release", "203.0.113.60"}).code, 0);

    const CliRun table = runWith(core, {"--journal", journal.file(), "history"});
    EXPECT_EQ(table.code, 0) << table.err;
    const std::vector<std::string> lines = table.outLines();
    ASSERT_EQ(lines.size(), 5u) << table.out;  // heading, two moves, seen, released
    EXPECT_NE(lines[3].find("02-51-56-00-00-03  203.0.113.61 -> 203.0.113.30  seen"), std::string::npos)
        << lines[3];
    EXPECT_NE(lines[4].find("02-51-56-00-00-02  203.0.113.60"), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find("released"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[4].find("->"), std::string::npos) << lines[4];

    const json body = json::parse(runWith(core, {"--journal", journal.file(), "history", "--json"}).out);
    ASSERT_EQ(body["rows"].size(), 4u);
    EXPECT_EQ(body["rows"][2]["outcome"], "seen");
    EXPECT_EQ(body["rows"][2]["command"], "discover");
    EXPECT_EQ(body["rows"][3]["outcome"], "released");
    EXPECT_EQ(body["rows"][3]["command"], "release");
    EXPECT_EQ(body["rows"][3]["old_address"], "203.0.113.60");
    const CliRun csv = runWith(core, {"--journal", journal.file(), "history", "--csv"});
    EXPECT_NE(csv.out.find(",released,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",seen,"), std::string::npos) << csv.out;

    // By printer: the move and the release of printer 2, the move and the sighting of printer 3.
    for (const auto& [filter, outcomes] :
         std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
             {{"--mac", "02:51:56:00:00:02"}, {"confirmed", "released"}},
             {{"--serial", "QVL0000003"}, {"confirmed", "seen"}},
             {{"--run", journal.rows().back().run}, {"released"}}}) {
        std::vector<std::string> args = {"--journal", journal.file(), "history", "--json"};
        args.insert(args.end(), filter.begin(), filter.end());
        const json filtered = json::parse(runWith(core, args).out);
        std::vector<std::string> got;
        for (const json& row : filtered["rows"])
            got.push_back(row["outcome"]);
        EXPECT_EQ(got, outcomes) << filter[0];
    }
}

TEST(DiscoverLearns, WritesWhatChangedOnceAndNothingWithNoJournal) {
    TempJournal journal;
    writeTwoReservations(journal);
    const std::size_t before = journal.rows().size();
    FakeCore core;
    // Printer 2 where the record keeps it, printer 3 elsewhere.
    core.printers = {printer(2, "203.0.113.60"), printer(3, "203.0.113.30")};
    {
        const JournalNamed named(journal.file());
        const CliRun off = runWith(core, {"--no-journal", "discover"});
        EXPECT_EQ(off.code, 0) << off.err;
        EXPECT_EQ(journal.rows().size(), before);
    }
    const CliRun run = runWith(core, {"--journal", journal.file(), "discover", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(json::parse(run.out)["printers"].size(), 2u);
    std::vector<JournalRow> rows = journal.rows();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows.back().outcome, JournalOutcome::Seen);
    EXPECT_EQ(rows.back().command, "discover");
    EXPECT_EQ(rows.back().mac, "02-51-56-00-00-03");
    EXPECT_EQ(rows.back().adapter, "eth0");
    EXPECT_EQ(journal.reservations().find(ip("203.0.113.61")), nullptr);
    ASSERT_NE(journal.reservations().find(ip("203.0.113.60")), nullptr);
    // Learnt once: the next discovery writes nothing.
    EXPECT_EQ(runWith(core, {"--journal", journal.file(), "discover"}).code, 0);
    EXPECT_EQ(journal.rows().size(), before + 1);
}

TEST(DiscoverLearns, AJournalThatCannotBeReadOrWrittenIsAWarningOnly) {
    FakeCore core;
    core.printers = {printer(3, "203.0.113.30")};
    {
        TempJournal journal;
        std::filesystem::create_directory(journal.file());  // a folder where the file should be
        const CliRun run = runWith(core, {"--journal", journal.file(), "discover"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("02-51-56-00-00-03"), std::string::npos);
        EXPECT_EQ(run.err.rfind("quorvex-cli: warning: cannot read the journal " + journal.file(), 0), 0u)
            << run.err;
    }
#ifndef _WIN32  // a full disk is a small tmpfs
    quorvex::testing::SmallDisk disk("qvx-cli-discover-full", "256k");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    const std::string file = (disk.path() / "journal.csv").string();
    {
        JournalWriter writer(file);
        ASSERT_FALSE(writer.open());
        ASSERT_FALSE(writer.append(movedRows(3, "203.0.113.61")));
        std::ofstream fill(disk.path() / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), block.size()))
            fill.flush();
    }
    const CliRun run = runWith(core, {"--journal", file, "discover"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("02-51-56-00-00-03"), std::string::npos);
    EXPECT_NE(run.err.find("quorvex-cli: warning: could not write to the journal " + file +
                           " what the discovery saw: No space left on device"),
              std::string::npos)
        << run.err;
#endif
}

}  // namespace
}  // namespace quorvex::cli::testing
