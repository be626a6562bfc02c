// Watch mode and the record over the scripted core: what earlier runs and other commands gave
// stays reserved for its printer, and what the rounds see is written once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_watch_run.h"
#include "quorvex/journal.h"
#include "quorvex/reservations.h"

namespace quorvex::cli::testing::watch_testing {
namespace {

/// Whether an address_skipped reason names the reservation of printer 1 given by `run`:
/// "reserved for QVA1000001 (02-51-56-04-00-01) since <time> by run <run>".
bool reservedForPrinterOne(const json& reason, const std::string& run) {
    const std::string text = reason.get<std::string>();
    return text.starts_with("reserved for QVA1000001 (02-51-56-04-00-01) since ") &&
           text.ends_with(" by run " + run);
}

TEST(Watch, ARestartNeverGivesAnAddressAgainThatAnEarlierRunGave) {
    TempFolder folder;
    const std::string journal = folder.file("journal.csv");
    FakeCore core;
    const WatchRun first = watch(core, {"--journal", journal, "--pool", "203.0.113.100-203.0.113.109"},
                                 {{0ms, printer(1, "198.51.100.150")}}, 4s);
    ASSERT_EQ(first.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.100"}));
    const std::string run = first.events.front()["run"];

    // Printer 1 is unplugged; 203.0.113.100 is free on the wire, but it was given.
    FakeCore restarted;
    const WatchRun second =
        watch(restarted, {"--journal", journal, "--pool", "203.0.113.100-203.0.113.109"},
              {{0ms, printer(2, "198.51.100.151")}, {4s, printer(1, "198.51.100.150")}}, 8s);
    EXPECT_EQ(second.run.code, 0) << second.run.err;
    // ... and printer 1, back at its factory address, gets its own address again.
    EXPECT_EQ(second.outline("confirmed", "to"),
              (std::vector<std::string>{"203.0.113.101", "203.0.113.100"}));
    const std::vector<json> skipped = second.of("address_skipped");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0]["address"], "203.0.113.100");
    EXPECT_TRUE(reservedForPrinterOne(skipped[0]["reason"], run)) << skipped[0];
    EXPECT_EQ(second.events.front()["free"], 9);

    std::size_t watchRows = 0;
    for (const JournalRow& row : readJournal(journal).rows)
        watchRows += row.command == "watch" && row.outcome == JournalOutcome::Confirmed;
    EXPECT_EQ(watchRows, 3u);
}

TEST(Watch, AddressesGivenByEarlierRunsStayGivenAfterTheJournalRotates) {
    TempFolder folder;
    const std::string journal = folder.file("journal.csv");
    FakeCore core;
    const WatchRun first = watch(core, {"--journal", journal, "--once", kPool[0], kPool[1]},
                                 {{0ms, printer(1, "198.51.100.150")}});
    ASSERT_EQ(first.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.100"}));
    JournalRow other;
    other.time = journalTimeNow();
    other.run = newJournalRun();
    other.command = "assign";
    for (int n = 0; n < 3; ++n)  // three rotations: each append of this writer is one
        ASSERT_FALSE(JournalWriter(journal, 1).append(other));
    ASSERT_EQ(journalFiles(journal).size(), 4u);
    FakeCore restarted;
    const WatchRun second = watch(restarted, {"--journal", journal, "--once", kPool[0], kPool[1]});
    ASSERT_EQ(second.of("address_skipped").size(), 1u);
    EXPECT_TRUE(reservedForPrinterOne(second.of("address_skipped")[0]["reason"],
                                      first.events.front()["run"].get<std::string>()))
        << second.of("address_skipped")[0];
}

/// The journal row of an `assign` that moved printer `n` to `to` (run R-assign).
JournalRow assigned(int n, std::string to) {
    JournalRow row;
    row.time = journalTimeNow();
    row.run = "R-assign";
    row.face = "cli";
    row.command = "assign";
    row.mac = printer(n, "198.51.100.1").mac;
    row.serial = "QVA" + std::to_string(1000000 + n);
    row.oldAddress = "198.51.100.1";
    row.newAddress = std::move(to);
    row.outcome = JournalOutcome::Confirmed;
    return row;
}

TEST(Watch, AnAddressAnotherCommandGaveIsNeverGivenToAnotherPrinter) {
    TempFolder folder;
    const std::string journal = folder.file("journal.csv");
    ASSERT_FALSE(JournalWriter(journal).append(assigned(9, "203.0.113.100")));
    FakeCore core;  // printer 9 is switched off
    const WatchRun w = watch(core, {"--journal", journal, "--pool", "203.0.113.100-203.0.113.102", "--once"},
                             {{0ms, printer(2, "198.51.100.151")}});
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.101"}));
    EXPECT_EQ(w.events.front()["free"], 2);
    ASSERT_EQ(w.of("address_skipped").size(), 1u);
    const std::string reason = w.of("address_skipped")[0]["reason"];
    EXPECT_TRUE(reason.starts_with("reserved for QVA1000009 (02-51-56-04-00-09) since ")) << reason;
    EXPECT_TRUE(reason.ends_with(" by run R-assign")) << reason;
    for (const JournalRow& row : readJournal(journal).rows) {
        if (row.newAddress == "203.0.113.100") {
            EXPECT_EQ(row.mac, "02-51-56-04-00-09") << row.command;
        }
    }
}

TEST(Watch, APrinterSeenAwayFromItsReservedAddressIsWrittenOnceAndTheAddressFreed) {
    TempFolder folder;
    const std::string journal = folder.file("journal.csv");
    ASSERT_FALSE(JournalWriter(journal).append(assigned(9, "203.0.113.100")));
    FakeCore core;
    core.printers = {printer(9, "203.0.113.105")};  // set by hand to another pool address
    const WatchRun w = watch(core, {"--journal", journal, "--pool", "203.0.113.100-203.0.113.109"},
                             {{4s, printer(2, "198.51.100.151")}}, 20s);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_GE(core.discoverCalls, 8);
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.100"}));
    std::vector<std::string> seen;
    for (const JournalRow& row : readJournal(journal).rows)
        if (row.outcome == JournalOutcome::Seen)
            seen.push_back(row.mac + " " + row.oldAddress + " -> " + row.newAddress + " " + row.command);
    EXPECT_EQ(seen, (std::vector<std::string>{"02-51-56-04-00-09 203.0.113.100 -> 203.0.113.105 watch"}));
    EXPECT_EQ(readReservations(journal).reservations.find(ip("203.0.113.100"))->mac,
              *MacAddress::parse("02-51-56-04-00-02"));
}

}  // namespace
}  // namespace quorvex::cli::testing::watch_testing
