// A batch of 32 whose journal's disk fills while it sends: the printers that took their address
// are exactly those with a "sent" row on the disk; the others are not sent and keep theirs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "../../unit/small_disk.h"
#include "cli_lab.h"
#include "quorvex/journal.h"

namespace {

using namespace quorvex::cli_lab;

std::set<std::string> sentMacs(const std::string& journal) {
    std::set<std::string> macs;
    for (const quorvex::JournalRow& row : quorvex::readJournal(journal).rows)
        if (row.outcome == quorvex::JournalOutcome::Sent) macs.insert(row.mac);
    return macs;
}

// Lab: 32 local printers. The journal lives on a small tmpfs that another writer fills as soon as
// the first "sent" row is there (after the start check): the rows run out midway.
TEST(CliFullJournal, ABatchOf32SendsOnlyWhatItRecorded) {
    quorvex::testing::SmallDisk disk("qvx-full-journal-lab", "256k");
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    const std::string journal = (disk.path() / "journal.csv").string();
    auto [csv, targets] = everyPrinterToTheOtherSegment();
    ASSERT_EQ(targets.size(), 32u);

    std::atomic<bool> done{false};
    std::thread filler([&] {
        while (!done && sentMacs(journal).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        disk.fill();
    });
    const Cli run = cli({"--journal", journal, "batch", "-", "--json"}, csv);
    done = true;
    filler.join();

    EXPECT_EQ(run.code, 8) << run.err;
    EXPECT_EQ(quorvex::readJournal(journal).skipped, 0u);
    const std::set<std::string> recorded = sentMacs(journal);
    ASSERT_GT(recorded.size(), 0u);
    ASSERT_LT(recorded.size(), 32u) << "the disk never filled";
    const json body = parsed(run);
    // The requests go out as broadcasts that every printer hears: a printer that took its
    // address is one that a request named.
    std::set<std::string> moved, notSent;
    for (const Printer& p : lab::current().printers)
        if (holds(p, targets[p.name])) moved.insert(p.mac);
    EXPECT_EQ(moved, recorded);
    for (const json& result : body["results"])
        if (result["status"] == "not_sent") notSent.insert(result["mac"].get<std::string>());
    EXPECT_EQ(notSent.size(), 32u - recorded.size());
    EXPECT_EQ(body["confirmed"], recorded.size());
    EXPECT_NE(run.err.find("No space left on device: sending stopped"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorvex-cli: not in the journal: "), std::string::npos) << run.err;
}

}  // namespace
