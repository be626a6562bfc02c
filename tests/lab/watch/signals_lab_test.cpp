// A signal while a move is in flight: the move is finished and journaled before the watch ends.
#include <gtest/gtest.h>
#include <csignal>

#include <optional>
#include <string>
#include <vector>

#include "quorvex/journal.h"
#include "watch_lab.h"

namespace {

using namespace quorvex::watch_lab;

// Lab: no printers. A signal while a move is in flight: the move is finished and journaled
// before the program ends.
struct SignalCase {
    const char* name;
    int number;
    const char* pool;
};

class WatchStops : public testing::TestWithParam<SignalCase> {};

TEST_P(WatchStops, ASignalDuringAMoveFinishesItAndLeavesNothingHalfDone) {
    const SignalCase& c = GetParam();
    const std::string journal = freshJournal(std::string("signal-") + c.name);
    Watch watch(journal, {"--pool", c.pool});
    const std::optional<json> started = watch.await("started");
    ASSERT_TRUE(started) << watch.transcript();
    const PluggedIn p(std::string("s") + c.name);
    const std::optional<json> moving = watch.await("moving", {{"mac", p->mac}});
    ASSERT_TRUE(moving) << watch.transcript();
    stop(watch, c.number);

    // Between the move and the end: its outcome.
    std::vector<std::string> after;
    bool inFlight = false;
    for (const json& e : watch.events()) {
        if (e == *moving) inFlight = true;
        if (inFlight && e.value("mac", "") == p->mac) after.push_back(e["event"]);
    }
    ASSERT_GE(after.size(), 2u) << watch.transcript();
    EXPECT_TRUE(after[1] == "confirmed" || after[1] == "not_confirmed") << watch.transcript();

    const std::vector<quorvex::JournalRow> entries = entriesOf(journal, p->mac);
    ASSERT_FALSE(entries.empty());
    for (const quorvex::JournalRow& entry : entries) {
        EXPECT_EQ(entry.run, (*started)["run"]);
        EXPECT_NE(entry.outcome, quorvex::JournalOutcome::Sent) << "a move without its outcome";
    }
    if (after[1] == "confirmed") {
        EXPECT_TRUE(lab::holdsAddress(p->ns, (*moving)["to"]));
    }
}

const SignalCase kSignalCases[] = {
    {"int", SIGINT, "203.0.113.100-203.0.113.104"},
    {"term", SIGTERM, "203.0.113.105-203.0.113.109"},
};
INSTANTIATE_TEST_SUITE_P(Signals, WatchStops, testing::ValuesIn(kSignalCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
