// The watch on a busy LAN: an address another host only probes for is deferred, not lost; a
// printer moves once it has answered twice; --max bounds what a run sends; a printer that got no
// address is said, and counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "watch_rounds.h"

namespace quorvex::cli::round_testing {
namespace {

std::set<std::string> poolAddresses(int first, int last) {
    std::set<std::string> all;
    for (int host = first; host <= last; ++host)
        all.insert("203.0.113." + std::to_string(host));
    return all;
}

TEST(WatchBusyRound, AnAddressOnlyProbedForIsDeferredNotPassedOverForGood) {
    Rounds watch(poolRules());
    watch.probedFor = {"203.0.113.100"};
    const Lines first = watch.round({printer(1, "198.51.100.150")});
    watch.probedFor.clear();
    EXPECT_EQ(
        starting(first, "deferred"),
        (Lines{"deferred 203.0.113.100: being taken by another host (0A-00-00-00-00-77 probes for it)"}));
    EXPECT_TRUE(starting(first, "skipped").empty());
    EXPECT_EQ(first.back(), "confirmed P1 at 203.0.113.101");
    EXPECT_EQ(watch.state.poolLeft(), 9u) << "a deferred address is still the pool's";
    EXPECT_FALSE(watch.state.unplaced());
    // The probing went on and stopped: within a few rounds .100 is asked again and given.
    Lines later;
    for (int round = 0; round <= static_cast<int>(kWatchDeferralSpread) + 1; ++round) {
        const Lines said = watch.round({printer(1, "203.0.113.101"), printer(2 + round, "198.51.100.151")});
        later.insert(later.end(), said.begin(), said.end());
    }
    EXPECT_EQ(std::count(later.begin(), later.end(), "confirmed P2 at 203.0.113.100") +
                  std::count(later.begin(), later.end(), "confirmed P3 at 203.0.113.100") +
                  std::count(later.begin(), later.end(), "confirmed P4 at 203.0.113.100") +
                  std::count(later.begin(), later.end(), "confirmed P5 at 203.0.113.100"),
              1);
    EXPECT_TRUE(starting(later, "deferred").empty()) << "said once";
}

TEST(WatchBusyRound, AHostProbingThePoolForLongDelaysThePrintersThenEveryOneMovesEachAddressOnce) {
    Rounds watch(poolRules());
    watch.probedFor = poolAddresses(100, 109);
    const std::vector<PrinterInfo> printers = {printer(1, "198.51.100.150"), printer(2, "198.51.100.151"),
                                               printer(3, "198.51.100.152")};
    Lines during;
    for (int round = 0; round < 12; ++round) {
        const Lines said = watch.round(printers);
        during.insert(during.end(), said.begin(), said.end());
    }
    watch.probedFor.clear();
    EXPECT_TRUE(starting(during, "moving").empty());
    EXPECT_TRUE(starting(during, "skipped").empty());
    EXPECT_EQ(starting(during, "deferred").size(), 10u) << "each address said once";
    EXPECT_EQ(starting(during, "waiting P1").size(), 1u) << "said once, not every round";
    EXPECT_TRUE(watch.state.unplaced());
    // The probing stops: every printer moves within a few rounds, to an address of its own.
    std::vector<PrinterInfo> now = printers;
    std::set<std::string> given;
    for (int round = 0; round < static_cast<int>(kWatchDeferralSpread) + 2; ++round) {
        const Lines said = watch.round(now);
        for (const std::string& line : starting(said, "confirmed")) {
            const std::string to = line.substr(line.rfind(' ') + 1);
            EXPECT_TRUE(given.insert(to).second) << to << " given twice";
            const int n = line[std::string("confirmed P").size()] - '0';
            now[n - 1] = printer(n, to);
        }
    }
    EXPECT_EQ(given.size(), 3u);
}

TEST(WatchBusyRound, APlanAddressOnlyProbedForWaitsInsteadOfGivingItsPrinterUp) {
    WatchRules rules = poolRules();
    rules.range.reset();
    rules.plan = {{1, *MacAddress::parse("02-51-56-04-00-01"), ip("203.0.113.150"), {}, {}, {}}};
    rules.pool = {ip("203.0.113.150")};
    Rounds watch(rules);
    watch.probedFor = {"203.0.113.150"};
    const Lines first = watch.round({printer(1, "198.51.100.150")});
    watch.probedFor.clear();
    EXPECT_TRUE(starting(first, "given up").empty());
    EXPECT_EQ(starting(first, "waiting P1").size(), 1u);
    EXPECT_TRUE(watch.state.unplaced());
    EXPECT_EQ(watch.round({printer(1, "198.51.100.150")}).back(), "confirmed P1 at 203.0.113.150");
}

TEST(WatchBusyRound, APrinterMovesOnlyOnceItHasAnsweredTwoRounds) {
    WatchRules rules = poolRules();
    rules.sightingsBeforeMove = kWatchSightingsBeforeMove;
    Rounds watch(rules);
    EXPECT_EQ(watch.round({printer(1, "198.51.100.150")}), (Lines{"seen P1"}));
    EXPECT_EQ(watch.state.awaitingSighting(), 1u);
    EXPECT_EQ(watch.round({printer(1, "198.51.100.150")}).back(), "confirmed P1 at 203.0.113.100");
    // A host inventing a new printer for every request: none is ever moved.
    Lines invented;
    for (int n = 10; n < 40; ++n) {
        const Lines said = watch.round({printer(n, "198.51.100.200")});
        invented.insert(invented.end(), said.begin(), said.end());
    }
    EXPECT_TRUE(starting(invented, "moving").empty());
    EXPECT_EQ(watch.state.moved(), 1u);
}

TEST(WatchBusyRound, MaxBoundsThePrintersARunSendsToRetriesIncluded) {
    struct Case {
        std::size_t max;
        std::size_t moved;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{10, 5}}) {
        SCOPED_TRACE("max " + std::to_string(c.max));
        WatchRules rules = poolRules();
        rules.maxPrinters = c.max;
        rules.maxGiven = true;
        Rounds watch(rules);
        std::vector<PrinterInfo> answers;
        for (int n = 1; n <= 5; ++n)
            answers.push_back(printer(n, "198.51.100." + std::to_string(150 + n)));
        Network failing;
        failing.outcomes = {{"P1", Outcome::NoAnswer}};  // P1 is tried again: no further printer
        Lines said;
        for (int round = 0; round < 3; ++round) {
            const Lines lines = watch.round(answers, failing);
            said.insert(said.end(), lines.begin(), lines.end());
        }
        EXPECT_EQ(starting(said, "moving P1").size(), 3u) << "its retries are not new printers";
        std::set<std::string> sentTo;
        for (const std::string& line : starting(said, "moving"))
            sentTo.insert(line.substr(0, line.find(" -> ")));
        EXPECT_EQ(sentTo.size(), c.moved);
        EXPECT_EQ(starting(said, "waiting").size(), 5 - c.moved);
        if (c.moved < 5) {
            EXPECT_NE(starting(said, "waiting")[0].find("--max " + std::to_string(c.max)), std::string::npos);
            EXPECT_TRUE(watch.state.unplaced());
        }
    }
}

TEST(WatchBusyRound, APrinterLeftWithoutAnAddressIsSaidWithItsReason) {
    Rounds watch(poolRules("203.0.113.100"));
    const Lines said = watch.round({printer(1, "198.51.100.150"), printer(2, "198.51.100.151")});
    EXPECT_EQ(starting(said, "waiting"), (Lines{"waiting P2: pool used up"}));
    EXPECT_TRUE(watch.state.unplaced());
}

}  // namespace
}  // namespace quorvex::cli::round_testing
