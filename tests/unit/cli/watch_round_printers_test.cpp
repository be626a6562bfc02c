// The watch's decisions of which printers it follows and moves, round after round: filters and
// the plan, moves not confirmed, the bounds on printers followed and moved, forgetting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "watch_rounds.h"

namespace quorvex::cli::round_testing {
namespace {

struct FilterCase {
    std::string name;
    WatchRules rules;
    std::vector<PrinterInfo> answers;
    std::vector<PrinterInfo> otherSources;
    std::string reason;  ///< of the first printer; empty: it moves
};

std::vector<FilterCase> filterCases() {
    WatchRules mac = poolRules(), otherMac = poolRules(), serial = poolRules(), plan = poolRules();
    mac.onlyMac = "0251560400";
    mac.onlyMacText = "02:51:56:04:00";
    otherMac.onlyMac = "025157";
    otherMac.onlyMacText = "02-51-57";
    serial.onlySerial = "QVA";
    plan.range.reset();
    plan.plan = {
        {1, *MacAddress::parse("02-51-56-04-00-01"), ip("203.0.113.150"), {}, {}, {}},
        {2, {}, ip("203.0.113.151"), {}, {}, std::string("QVB7")},
        {3, *MacAddress::parse("02-51-56-04-00-09"), ip("203.0.113.152"), {}, {}, std::string("QVC9"), true}};
    plan.pool = {ip("203.0.113.150"), ip("203.0.113.151"), ip("203.0.113.152")};
    const std::string bothLine = "the plan's line 3 names 02-51-56-04-00-09 with serial \"QVC9\"; ";
    return {
        {"--only-mac that matches", mac, {printer(1, "198.51.100.150")}, {}, ""},
        {"--only-mac that does not",
         otherMac,
         {printer(1, "198.51.100.150")},
         {},
         "filtered by --only-mac 02-51-57"},
        {"--only-serial that matches", serial, {printer(1, "198.51.100.150", "QVA1")}, {}, ""},
        {"--only-serial that does not",
         serial,
         {printer(1, "198.51.100.150", "qva1")},
         {},
         "filtered by --only-serial QVA"},
        {"a group MAC",
         poolRules(),
         {{"01-00-5E-00-00-01", "P1", ip("198.51.100.150")}},
         {},
         "MAC 01-00-5E-00-00-01 is a group address, not one printer's"},
        {"answering from the pool too",
         poolRules(),
         {printer(1, "198.51.100.150")},
         {printer(1, "203.0.113.104")},
         "answers from a pool address"},
        {"in the plan by MAC", plan, {printer(1, "198.51.100.150")}, {}, ""},
        {"in the plan by serial", plan, {printer(7, "198.51.100.150", "QVB7")}, {}, ""},
        {"not in the plan", plan, {printer(3, "198.51.100.150")}, {}, "not in the plan"},
        {"at its plan's address", plan, {printer(1, "203.0.113.150")}, {}, "answers from its plan's address"},
        {"its serial answered twice",
         plan,
         {printer(7, "198.51.100.150", "QVB7"), printer(8, "198.51.100.151", "QVB7")},
         {},
         "its serial \"QVB7\" is answered by more than one printer"},
        {"in the plan by MAC and serial", plan, {printer(9, "198.51.100.150", "QVC9")}, {}, ""},
        {"the plan's MAC with another serial",
         plan,
         {printer(9, "198.51.100.150", "QVX9")},
         {},
         bothLine + "this printer answers with serial \"QVX9\""},
        {"the plan's serial from another MAC",
         plan,
         {printer(10, "198.51.100.150", "QVC9")},
         {},
         bothLine + "this printer answers with MAC 02-51-56-04-00-0A"},
        {"the plan's MAC, serial in another case",
         plan,
         {printer(9, "198.51.100.150", "qvc9")},
         {},
         bothLine + "this printer answers with serial \"qvc9\""},
    };
}

TEST(WatchRound, FiltersAndThePlanLeaveThePrintersTheyDoNotNameAloneAndSayItOnce) {
    for (const FilterCase& c : filterCases()) {
        SCOPED_TRACE(c.name);
        Rounds watch(c.rules);
        const std::string name = c.answers[0].serial;
        // Said once, not every round.
        Lines said = watch.round(c.answers, {{}, {}, c.otherSources});
        if (!c.reason.empty()) {
            const Lines again = watch.round(c.answers, {{}, {}, c.otherSources});
            said.insert(said.end(), again.begin(), again.end());
        }
        const Lines alone = starting(said, "left alone " + name);
        const auto named = static_cast<std::size_t>(std::count_if(
            c.answers.begin(), c.answers.end(), [&](const PrinterInfo& p) { return p.serial == name; }));
        if (c.reason.empty()) {
            EXPECT_TRUE(alone.empty()) << ::testing::PrintToString(said);
            EXPECT_EQ(watch.state.moved(), 1u) << ::testing::PrintToString(said);
        } else {
            EXPECT_EQ(alone, Lines(named, "left alone " + name + ": " + c.reason));
            EXPECT_EQ(watch.state.moved(), 0u);
            EXPECT_TRUE(watch.state.reserved().empty());
        }
    }
}

// A line that names MAC and serial: of two printers answering with the serial, the one with the
// MAC moves to the line's address and the other is left alone, said once.
TEST(WatchRound, APlanLineOfMacAndSerialMovesOnlyThePrinterThatAnswersWithBoth) {
    WatchRules rules = poolRules();
    rules.range.reset();
    rules.plan = {
        {2, *MacAddress::parse("02-51-56-04-00-09"), ip("203.0.113.152"), {}, {}, std::string("QVC9"), true}};
    rules.pool = {ip("203.0.113.152")};
    Rounds watch(rules);
    Lines said = watch.round({printer(10, "198.51.100.150", "QVC9"), printer(9, "198.51.100.151", "QVC9")});
    const Lines again =
        watch.round({printer(10, "198.51.100.150", "QVC9"), printer(9, "203.0.113.152", "QVC9")});
    said.insert(said.end(), again.begin(), again.end());
    EXPECT_EQ(starting(said, "left alone"),
              Lines{"left alone QVC9: the plan's line 2 names 02-51-56-04-00-09 with serial \"QVC9\"; this "
                    "printer answers with MAC 02-51-56-04-00-0A"});
    EXPECT_EQ(starting(said, "confirmed"), Lines{"confirmed QVC9 at 203.0.113.152"});
    EXPECT_EQ(watch.state.moved(), 1u);
}

TEST(WatchRound, AMoveNotConfirmedIsTriedAgainUpToThreeTimesThenGivenUp) {
    struct Case {
        std::string name;
        std::vector<Outcome> outcomes;  ///< of each round's move; confirmed past the end
        bool once;
        Lines last;  ///< what the last of those rounds says of the move's end
    };
    const Outcome replied = Outcome::RepliedNotConfirmed, silent = Outcome::NoAnswer;
    const Case cases[] = {
        {"confirmed at the second attempt",
         {replied, Outcome::Confirmed},
         false,
         {"moving P1 -> 203.0.113.100 attempt 2", "confirmed P1 at 203.0.113.100"}},
        {"replied three times",
         {replied, replied, replied},
         false,
         {"moving P1 -> 203.0.113.100 attempt 3", "not confirmed P1 attempt 3", "given up P1 after 3"}},
        {"no answer three times",
         {silent, silent, silent},
         false,
         {"moving P1 -> 203.0.113.100 attempt 3", "not confirmed P1 attempt 3", "given up P1 after 3"}},
        {"--once: no retry",
         {replied},
         true,
         {"moving P1 -> 203.0.113.100 attempt 1", "not confirmed P1 attempt 1"}},
        {"--once: no answer",
         {silent},
         true,
         {"moving P1 -> 203.0.113.100 attempt 1", "not confirmed P1 attempt 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchRules rules = poolRules();
        rules.once = c.once;
        Rounds watch(rules);
        Lines said;
        for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
            said = watch.round({printer(1, "198.51.100.150")}, {{}, {{"P1", c.outcomes[i]}}, {}});
            if (i + 1 < c.outcomes.size()) {
                EXPECT_EQ(said.back(), "not confirmed P1 attempt " + std::to_string(i + 1) + " retry");
            }
        }
        if (said.front() == "seen P1") said.erase(said.begin());
        EXPECT_EQ(said, c.last);
        // A move that was sent keeps its address for the printer, whatever came back, as the
        // record does: the retries go to the same address, and no other printer is given it.
        EXPECT_EQ(watch.reserved(), Lines{"203.0.113.100 P1"});
        EXPECT_EQ(watch.state.unconfirmed(), c.outcomes.front() != Outcome::Confirmed);
        // A printer given up is left alone from then on; one confirmed stays where it is.
        const bool confirmed = c.outcomes.back() == Outcome::Confirmed;
        if (!c.once) {
            EXPECT_EQ(watch.round({printer(1, confirmed ? "203.0.113.100" : "198.51.100.150")}), Lines{});
            // Seen back at its old address, the printer given up no longer keeps the pool's.
            EXPECT_EQ(watch.reserved(), confirmed ? Lines{"203.0.113.100 P1"} : Lines{});
            EXPECT_EQ(watch.learnt.size(), confirmed ? 0u : 1u);
        }
    }
}

TEST(WatchRound, NewPrintersBeyondTheBoundsAreDroppedAndSaidAgainOnlyAfterAWhile) {
    struct Case {
        std::string name;
        int fromOneAddress;  ///< made-up MACs from 198.51.100.66, ahead of the others
        int apart;           ///< printers with an address each
        std::size_t followed;
        std::size_t dropped;
    };
    const Case cases[] = {
        {"within the bounds", 10, 10, 20, 0},
        {"one address answering for many", static_cast<int>(kWatchPrintersPerAddress) + 88, 1,
         kWatchPrintersPerAddress + 1, 88},
        {"more than are followed", 0, static_cast<int>(kWatchTrackedPrinters) + 76, kWatchTrackedPrinters,
         76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PrinterInfo> answers;
        for (int n = 0; n < c.fromOneAddress; ++n)
            answers.push_back({macOf(0x05, n), "F" + std::to_string(n), ip("198.51.100.66")});
        for (int n = 0; n < c.apart; ++n)
            answers.push_back({macOf(0x06, n), "A" + std::to_string(n),
                               Ipv4Address::fromHostOrder(ip("198.18.0.1").toHostOrder() + n)});
        WatchRules rules = poolRules();
        rules.onlySerial = "nobody";  // nothing is moved: the bounds alone
        Rounds watch(rules);
        std::size_t droppedSaid = 0;
        for (std::uint64_t round = 1; round <= kWatchRepeatAfterRounds + 1; ++round) {
            const Lines said = watch.round(answers);
            droppedSaid += std::count(said.begin(), said.end(), "dropped " + std::to_string(c.dropped));
        }
        EXPECT_EQ(watch.state.trackedCount(), c.followed);
        EXPECT_EQ(watch.state.seen(), c.followed);
        EXPECT_EQ(droppedSaid, c.dropped > 0 ? 2u : 0u);  // its first round and kWatchRepeatAfterRounds later
    }
}

TEST(WatchRound, AtMostSomeMovesARoundTheOthersWaitForTheNext) {
    std::vector<PrinterInfo> answers;
    for (int n = 1; n <= static_cast<int>(kWatchMovesPerRound) + 5; ++n)
        answers.push_back(printer(n, "198.18.1." + std::to_string(n)));
    Rounds watch(poolRules("203.0.113.199"));
    const Lines first = watch.round(answers);
    EXPECT_EQ(std::count_if(first.begin(), first.end(),
                            [](const std::string& l) { return l.starts_with("moving"); }),
              static_cast<long>(kWatchMovesPerRound));
    for (int n = 1; n <= static_cast<int>(kWatchMovesPerRound); ++n)
        answers[n - 1] = printer(n, "203.0.113." + std::to_string(99 + n));
    const Lines second = watch.round(answers);
    EXPECT_EQ(std::count_if(second.begin(), second.end(),
                            [](const std::string& l) { return l.starts_with("moving"); }),
              5);
    EXPECT_EQ(second.front(), "moving P" + std::to_string(kWatchMovesPerRound + 1) + " -> 203.0.113." +
                                  std::to_string(100 + kWatchMovesPerRound) + " attempt 1");
}

TEST(WatchRound, APrinterGoneForLongIsForgottenWhatItWasGivenStaysGiven) {
    struct Case {
        std::uint64_t away;  ///< rounds it does not answer
        bool forgotten;
    };
    const Case cases[] = {{kWatchForgetAfterRounds - 1, false},
                          {kWatchForgetAfterRounds, false},
                          {kWatchForgetAfterRounds + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("away " + std::to_string(c.away));
        Rounds watch(poolRules());
        ASSERT_EQ(watch.round({printer(1, "198.51.100.150")}).back(), "confirmed P1 at 203.0.113.100");
        for (std::uint64_t i = 0; i < c.away; ++i)
            watch.round({printer(2, "203.0.113.105")});
        EXPECT_EQ(watch.state.tracked("02-51-56-04-00-01") == nullptr, c.forgotten);
        // Back at its factory address: it is sent its own address again.
        const Lines back = watch.round({printer(1, "198.51.100.150"), printer(3, "198.51.100.151")});
        Lines expected = {"seen P3", "moving P1 -> 203.0.113.100 attempt 1",
                          "moving P3 -> 203.0.113.101 attempt 1", "confirmed P1 at 203.0.113.100",
                          "confirmed P3 at 203.0.113.101"};
        if (c.forgotten) expected.insert(expected.begin(), "seen P1");
        EXPECT_EQ(back, expected);
    }
}

}  // namespace
}  // namespace quorvex::cli::round_testing
