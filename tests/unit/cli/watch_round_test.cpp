// The watch's decisions of where printers go, round after round: the pool in order of
// appearance, addresses held or refused, a pool used up, addresses the record keeps, a plan.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "watch_rounds.h"

namespace quorvex::cli::round_testing {
namespace {

TEST(WatchRound, ThePoolGoesOutInOrderOfAppearanceLowestFreeAddressFirst) {
    const PrinterInfo a = printer(3, "198.51.100.150"), b = printer(1, "198.51.100.151");
    const PrinterInfo c = printer(2, "198.51.100.152"), home = printer(9, "203.0.113.102");
    struct Round {
        std::vector<PrinterInfo> answers;
        Lines said;
    };
    const Round rounds[] = {
        {{a, b},
         {"seen P3", "seen P1", "moving P3 -> 203.0.113.100 attempt 1",
          "moving P1 -> 203.0.113.101 attempt 1", "confirmed P3 at 203.0.113.100",
          "confirmed P1 at 203.0.113.101"}},
        // Moved printers answer from the pool: nothing more is said of them.
        {{printer(3, "203.0.113.100"), printer(1, "203.0.113.101"), home},
         {"seen P9", "left alone P9: answers from a pool address"}},
        // A printer already in the pool holds its address; it is said once.
        {{home, c},
         {"seen P2", "skipped 203.0.113.102: held by printer P9 (02-51-56-04-00-09)",
          "moving P2 -> 203.0.113.103 attempt 1", "confirmed P2 at 203.0.113.103"}},
        {{home, printer(2, "203.0.113.103")}, {}},
    };
    Rounds watch(poolRules());
    for (std::size_t i = 0; i < std::size(rounds); ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        EXPECT_EQ(watch.round(rounds[i].answers), rounds[i].said);
    }
    EXPECT_EQ(watch.state.seen(), 4u);
    EXPECT_EQ(watch.state.moved(), 3u);
    EXPECT_EQ(watch.state.poolLeft(), 6u);  // three given, .102 passed over
}

/// 203.0.113.first to 203.0.113.last.
Lines addresses(int first, int last) {
    Lines range;
    for (int host = first; host <= last; ++host)
        range.push_back("203.0.113." + std::to_string(host));
    return range;
}

std::set<std::string> liveHosts(int first, int last) {
    const Lines range = addresses(first, last);
    return {range.begin(), range.end()};
}

/// What a round says of the live hosts 203.0.113.first to .last it meets.
Lines heldSaid(int first, int last) {
    Lines said;
    for (const std::string& address : addresses(first, last))
        said.push_back("skipped " + address + ": held by a live host (0A-00-00-00-00-99)");
    return said;
}

struct HeldCase {
    std::string name;
    WatchRules rules;
    std::set<std::string> liveHosts;
    std::vector<Lines> probes;  ///< the addresses of each probe of the first round
    Lines skipped;              ///< what the first round says of them
    std::string to;             ///< where the printer goes, in the first round or the next
};

std::vector<HeldCase> heldCases() {
    WatchRules refusing = poolRules();
    // The PC's gateway and its own address break the address rules: never probed.
    refusing.range.reset();
    refusing.pool = {ip("203.0.113.1"), ip("203.0.113.10"), ip("203.0.113.100"), ip("203.0.113.101")};
    return {
        {"free", poolRules(), {}, {addresses(100, 103)}, {}, "203.0.113.100"},
        {"the first held: a spare of the same probe",
         poolRules(),
         liveHosts(100, 100),
         {addresses(100, 103)},
         heldSaid(100, 100),
         "203.0.113.101"},
        {"four held: a second probe",
         poolRules(),
         liveHosts(100, 104),
         {addresses(100, 103), addresses(104, 107)},
         heldSaid(100, 104),
         "203.0.113.105"},
        {"held beyond four probes: it waits for the next round",
         poolRules("203.0.113.129"),
         liveHosts(100, 115),
         {addresses(100, 103), addresses(104, 107), addresses(108, 111), addresses(112, 115)},
         heldSaid(100, 115),
         "203.0.113.116"},
        {"refused by the rules",
         refusing,
         {},
         {{"203.0.113.100", "203.0.113.101"}},
         {"skipped 203.0.113.1: the PC's gateway", "skipped 203.0.113.10: this PC's own address"},
         "203.0.113.100"},
    };
}

TEST(WatchRound, HeldAndRefusedAddressesArePassedOverForGoodAFewProbesAtATime) {
    for (const HeldCase& c : heldCases()) {
        SCOPED_TRACE(c.name);
        Rounds watch(c.rules);
        const Lines said = watch.round({printer(1, "198.51.100.150")}, {c.liveHosts, {}, {}});
        EXPECT_EQ(watch.probes, c.probes);
        EXPECT_EQ(starting(said, "skipped"), c.skipped);
        EXPECT_EQ(watch.state.held().size(), c.skipped.size());
        // Those passed over are not probed again: the next round starts past them.
        const std::string moved = "moving P1 -> " + c.to + " attempt 1";
        const bool movedAtOnce = std::count(said.begin(), said.end(), moved) == 1;
        const Lines next =
            watch.round({printer(1, movedAtOnce ? c.to : "198.51.100.150"), printer(2, "198.51.100.151")},
                        {c.liveHosts, {}, {}});
        for (const Lines& probe : watch.probes)
            for (const std::string& address : probe)
                EXPECT_FALSE(c.liveHosts.count(address)) << address;
        EXPECT_EQ(std::count(said.begin(), said.end(), moved) + std::count(next.begin(), next.end(), moved),
                  1)
            << ::testing::PrintToString(said) << ::testing::PrintToString(next);
    }
}

TEST(WatchRound, AUsedUpPoolMakesTheLatestPrintersWaitUntilAnAddressIsFreeAgain) {
    const PrinterInfo deaf = printer(1, "198.51.100.150"), b = printer(2, "198.51.100.151"),
                      c = printer(3, "198.51.100.152");
    const Network silent{{}, {{"P1", Outcome::NoAnswer}}, {}};
    struct Round {
        std::vector<PrinterInfo> answers;
        Lines said;
    };
    const Round rounds[] = {
        {{c, deaf, b},
         {"seen P3", "seen P1", "seen P2", "used up 1", "waiting P2: pool used up",
          "moving P3 -> 203.0.113.100 attempt 1", "moving P1 -> 203.0.113.101 attempt 1",
          "confirmed P3 at 203.0.113.100", "not confirmed P1 attempt 1 retry"}},
        // Still used up: not said again.
        {{printer(3, "203.0.113.100"), deaf, b},
         {"moving P1 -> 203.0.113.101 attempt 2", "not confirmed P1 attempt 2 retry"}},
        {{printer(3, "203.0.113.100"), deaf, b},
         {"moving P1 -> 203.0.113.101 attempt 3", "not confirmed P1 attempt 3", "given up P1 after 3"}},
        // P1 never took its address: it is free again, for the printer that waited.
        {{printer(3, "203.0.113.100"), deaf, b},
         {"moving P2 -> 203.0.113.101 attempt 1", "confirmed P2 at 203.0.113.101"}},
    };
    Rounds watch(poolRules("203.0.113.101"));
    for (std::size_t i = 0; i < std::size(rounds); ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        EXPECT_EQ(watch.round(rounds[i].answers, silent), rounds[i].said);
    }
    EXPECT_EQ(watch.state.poolLeft(), 0u);
}

/// A row of the record that moves printer `n` (serial Pn) to `to`, by any command.
JournalRow moveRow(int n, std::string to, std::string command = "assign",
                   JournalOutcome outcome = JournalOutcome::Confirmed) {
    JournalRow row;
    row.run = "R0";
    row.command = std::move(command);
    row.mac = macOf(0x04, n);
    row.serial = "P" + std::to_string(n);
    row.newAddress = std::move(to);
    row.outcome = outcome;
    return row;
}

TEST(WatchRound, AddressesTheRecordKeepsAreSaidAtTheStartAndGivenToTheirOwnPrintersAlone) {
    Rounds watch(
        poolRules(),
        Reservations::of({
            moveRow(5, "203.0.113.100", "watch"), moveRow(6, "203.0.113.101", "watch", JournalOutcome::Sent),
            moveRow(7, "203.0.113.102", "batch", JournalOutcome::RepliedNotConfirmed),
            moveRow(8, "203.0.113.103"), moveRow(8, "203.0.113.200"),        // moved on, out of the pool
            moveRow(9, "203.0.113.104", "assign", JournalOutcome::Refused),  // never sent
            moveRow(4, "203.0.113.250"),                                     // outside the pool
        }));
    EXPECT_EQ(watch.reserved(), (Lines{"203.0.113.100 P5", "203.0.113.101 P6", "203.0.113.102 P7"}));
    Lines start;
    for (const WatchEvent& event : watch.state.passedOver({{ip("203.0.113.109"), "the PC's gateway"}}))
        start.push_back(std::visit(Outline{}, event));
    EXPECT_EQ(start, (Lines{"skipped 203.0.113.109: the PC's gateway",
                            "skipped 203.0.113.100: reserved for P5 (02-51-56-04-00-05) by run R0",
                            "skipped 203.0.113.101: reserved for P6 (02-51-56-04-00-06) by run R0",
                            "skipped 203.0.113.102: reserved for P7 (02-51-56-04-00-07) by run R0"}));
    EXPECT_EQ(watch.state.poolLeft(), 7u);
    // A new printer gets the lowest free address; one the record keeps an address for gets its
    // own again, and the moves go in their order of appearance. Nothing is said again.
    EXPECT_EQ(watch.round({printer(1, "198.51.100.150"), printer(6, "198.51.100.151")}),
              (Lines{"seen P1", "seen P6", "moving P1 -> 203.0.113.103 attempt 1",
                     "moving P6 -> 203.0.113.101 attempt 1", "confirmed P1 at 203.0.113.103",
                     "confirmed P6 at 203.0.113.101"}));
    EXPECT_TRUE(watch.learnt.empty());  // the printer that moves is left to its move's rows
}

TEST(WatchRound, AReservedPoolAddressWaitsForItsPrinterUntilThePrinterIsSeenElsewhere) {
    // P20's address of an earlier move lies in the middle of the pool; P21's is its first.
    Rounds watch(poolRules(), Reservations::of({moveRow(20, "203.0.113.104"), moveRow(21, "203.0.113.100")}));
    const PrinterInfo p1 = printer(1, "203.0.113.101"), p20 = printer(20, "203.0.113.104");
    struct Round {
        std::string name;
        std::vector<PrinterInfo> answers;
        Lines said;
        Lines reserved;
    };
    const Round rounds[] = {
        {"P21 is off: another printer is not given its address",
         {printer(1, "198.51.100.150")},
         {"seen P1", "moving P1 -> 203.0.113.101 attempt 1", "confirmed P1 at 203.0.113.101"},
         {"203.0.113.100 P21", "203.0.113.101 P1", "203.0.113.104 P20"}},
        {"P20 back at its factory address gets its own, not the lowest free",
         {p1, printer(20, "198.51.100.160")},
         {"seen P20", "moving P20 -> 203.0.113.104 attempt 1", "confirmed P20 at 203.0.113.104"},
         {"203.0.113.100 P21", "203.0.113.101 P1", "203.0.113.104 P20"}},
        {"P21 seen at another address: its old one goes to the next printer",
         {p1, p20, printer(21, "203.0.113.108"), printer(2, "198.51.100.151")},
         {"seen P21", "seen P2", "left alone P21: answers from a pool address",
          "moving P2 -> 203.0.113.100 attempt 1", "confirmed P2 at 203.0.113.100"},
         {"203.0.113.100 P2", "203.0.113.101 P1", "203.0.113.104 P20"}},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        EXPECT_EQ(watch.round(round.answers), round.said);
        EXPECT_EQ(watch.reserved(), round.reserved);
    }
    // One row for what changed, however many rounds show P21 where it is now.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(watch.round({p1, p20, printer(21, "203.0.113.108"), printer(2, "203.0.113.100")}), Lines{});
    ASSERT_EQ(watch.learnt.size(), 1u);
    const JournalRow& seen = watch.learnt[0];
    EXPECT_EQ(seen.outcome, JournalOutcome::Seen);
    EXPECT_EQ(seen.mac, "02-51-56-04-00-15");
    EXPECT_EQ(seen.oldAddress, "203.0.113.100");
    EXPECT_EQ(seen.newAddress, "203.0.113.108");
    EXPECT_EQ(seen.run, "R1");
    EXPECT_EQ(seen.command, "watch");
    EXPECT_EQ(seen.adapter, "lab0");
}

TEST(WatchRound, APlanAddressReservedForAnotherWaitsAndOneHeldGivesItsPrinterUp) {
    WatchRules rules = poolRules();
    rules.range.reset();
    rules.plan = {{1, *MacAddress::parse("02-51-56-04-00-01"), ip("203.0.113.150"), {}, {}, {}},
                  {2, *MacAddress::parse("02-51-56-04-00-02"), ip("203.0.113.151"), {}, {}, {}},
                  {3, *MacAddress::parse("02-51-56-04-00-03"), ip("203.0.113.152"), {}, {}, {}}};
    rules.pool = {ip("203.0.113.150"), ip("203.0.113.151"), ip("203.0.113.152")};
    Rounds watch(rules, Reservations::of({moveRow(9, "203.0.113.151", "undo")}));
    const std::vector<PrinterInfo> answers{printer(1, "198.51.100.150"), printer(2, "198.51.100.151"),
                                           printer(3, "198.51.100.152")};
    EXPECT_EQ(watch.round(answers, {{"203.0.113.150"}, {}, {}}),
              (Lines{"seen P1", "seen P2", "seen P3",
                     "left alone P2: its plan's address 203.0.113.151 is reserved for P9 (02-51-56-04-00-09) "
                     "(quorvex-cli release 203.0.113.151 ends it)",
                     "given up P1: its plan's address cannot be given: 203.0.113.150 is held by a live host "
                     "(0A-00-00-00-00-99)",
                     "moving P3 -> 203.0.113.152 attempt 1", "confirmed P3 at 203.0.113.152"}));
    EXPECT_EQ(watch.probes, (std::vector<Lines>{{"203.0.113.150", "203.0.113.152"}}));
    // Said once; the one given up for good: their addresses are not probed again.
    EXPECT_EQ(watch.round({printer(1, "198.51.100.150"), printer(2, "198.51.100.151")}), Lines{});
    EXPECT_TRUE(watch.probes.empty());
    // P9 turns up elsewhere: from the next round on, the address is free for the plan's printer.
    const std::vector<PrinterInfo> later{printer(2, "198.51.100.151"), printer(9, "198.51.100.159")};
    EXPECT_EQ(watch.round(later), (Lines{"seen P9", "left alone P9: not in the plan"}));
    EXPECT_EQ(watch.round(later),
              (Lines{"moving P2 -> 203.0.113.151 attempt 1", "confirmed P2 at 203.0.113.151"}));
    EXPECT_EQ(watch.learnt.size(), 1u);
}

TEST(WatchRound, AddressesOfTheRangeThatNoPrinterMayHaveAreLeftOutOfThePool) {
    const RangePool pool =
        poolOfRange(*ScanTargets::parse("203.0.113.0-203.0.113.3"), {}, {}, kLocal, {kLocal.address});
    std::vector<std::string> usable, skipped;
    for (const Ipv4Address& address : pool.usable)
        usable.push_back(address.toString());
    for (const SkippedAddress& address : pool.skipped)
        skipped.push_back(address.address.toString() + ": " + address.reason);
    EXPECT_EQ(usable, (Lines{"203.0.113.2", "203.0.113.3"}));
    EXPECT_EQ(skipped,
              (Lines{"203.0.113.0: the network address of 203.0.113.0/24", "203.0.113.1: the PC's gateway"}));
    EXPECT_EQ(pool.firstProblem, "203.0.113.0 is the network address of 203.0.113.0/24");
}

}  // namespace
}  // namespace quorvex::cli::round_testing
