// A printer that never moves is given up after its third attempt, and a single round (--once)
// ends with an exit status that says how its moves went.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "quorvex/journal.h"
#include "watch_lab.h"

namespace {

using namespace quorvex::watch_lab;

// Lab: no printers. The switch drops every set request: the printer answers discovery but never
// moves, so each attempt ends unconfirmed, and after the third the watch gives it up.
TEST(WatchGivesUp, APrinterThatNeverMovesIsTriedThreeTimesThenGivenUp) {
    const lab::SetRequestsDropped dropped;
    ASSERT_TRUE(dropped.on());
    const std::string journal = freshJournal("giveup");
    Watch watch(journal, {"--pool", "203.0.113.100-203.0.113.104"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    const PluggedIn p("g1");
    const std::optional<json> given = watch.await("given_up", {{"mac", p->mac}}, seconds(120));
    ASSERT_TRUE(given) << watch.transcript();
    EXPECT_EQ((*given)["attempts"], 3);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::optional<json> moving =
            watch.await("moving", {{"mac", p->mac}, {"attempt", attempt}}, seconds(0));
        EXPECT_TRUE(moving) << "attempt " << attempt << "\n" << watch.transcript();
        const std::optional<json> failed =
            watch.await("not_confirmed", {{"mac", p->mac}, {"attempt", attempt}}, seconds(0));
        ASSERT_TRUE(failed) << "attempt " << attempt << "\n" << watch.transcript();
        EXPECT_EQ((*failed)["status"], "no_answer");
        EXPECT_EQ((*failed)["retry"], attempt < 3);
    }
    EXPECT_TRUE(watch.events("confirmed").empty()) << watch.transcript();
    stop(watch);
    EXPECT_TRUE(lab::holdsAddress(p->ns, p->address));
    for (const quorvex::JournalRow& entry : entriesOf(journal, p->mac)) {
        EXPECT_NE(entry.outcome, quorvex::JournalOutcome::Sent);
        EXPECT_NE(entry.outcome, quorvex::JournalOutcome::Confirmed);
    }
}

// Lab: no printers (as for giving up). One round, then the exit status says how it went.
struct OnceCase {
    const char* name;
    bool printer;  ///< one is plugged in before the round
    bool dropped;  ///< the switch drops the set requests
    int status;
    std::size_t confirmed;
};

class WatchOnce : public testing::TestWithParam<OnceCase> {};

TEST_P(WatchOnce, OneRoundEndsWithTheStatusOfItsMoves) {
    const OnceCase& c = GetParam();
    std::optional<lab::SetRequestsDropped> dropped;
    if (c.dropped) {
        ASSERT_TRUE(dropped.emplace().on());
    }
    std::unique_ptr<PluggedIn> p;
    if (c.printer) p = std::make_unique<PluggedIn>(std::string("o") + c.name);
    Watch watch(freshJournal(std::string("once-") + c.name),
                {"--pool", "203.0.113.130-203.0.113.134", "--once"});
    const std::optional<int> status = watch.exitStatus(seconds(60));
    ASSERT_TRUE(status) << "still running after 60 s\n" << watch.transcript();
    EXPECT_EQ(*status, c.status) << watch.transcript();
    EXPECT_EQ(watch.events("confirmed").size(), c.confirmed) << watch.transcript();
    ASSERT_FALSE(watch.events().empty());
    EXPECT_EQ(watch.events().back()["event"], "stopped") << watch.transcript();
    EXPECT_TRUE(watch.events().back()["signal"].is_null()) << watch.transcript();
    if (p) {
        EXPECT_EQ(lab::holdsAddress((*p)->ns, "203.0.113.130"), c.confirmed == 1);
    }
}

const OnceCase kOnceCases[] = {
    {"nothing", false, false, 0, 0},
    {"moved", true, false, 0, 1},
    {"unconfirmed", true, true, 6, 0},
};
INSTANTIATE_TEST_SUITE_P(Rounds, WatchOnce, testing::ValuesIn(kOnceCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
