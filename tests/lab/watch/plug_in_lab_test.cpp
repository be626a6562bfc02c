// Printers plugged into a running watch one after another, together, past the pool's end, and
// printers whose answers are odd but whole.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvex/journal.h"
#include "watch_lab.h"

namespace {

using namespace quorvex::watch_lab;

// Lab: no printers at all; they are plugged in one after another.
TEST(WatchPlugIn, PrintersPluggedInOneAfterAnotherGetThePoolInOrder) {
    const std::string journal = freshJournal("order");
    Watch watch(journal, {"--pool", "203.0.113.100-203.0.113.109"});
    ASSERT_TRUE(watch.running());
    const std::optional<json> started = watch.await("started");
    ASSERT_TRUE(started) << watch.transcript();
    EXPECT_EQ((*started)["pool"], "203.0.113.100-203.0.113.109");
    EXPECT_EQ((*started)["pool_size"], 10);
    EXPECT_EQ((*started)["free"], 10);
    EXPECT_EQ((*started)["every"], 2);
    EXPECT_EQ((*started)["local"]["address"], lab::current().value("LAB_PC_ADDRESS"));
    const std::string run = (*started)["run"];

    const std::vector<std::string> expected{"203.0.113.100", "203.0.113.101", "203.0.113.102"};
    std::vector<std::unique_ptr<PluggedIn>> printers;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        printers.push_back(std::make_unique<PluggedIn>("w" + std::to_string(i + 1)));
        const Printer& p = **printers.back();
        const std::optional<json> seen = watch.await("seen", {{"mac", p.mac}});
        ASSERT_TRUE(seen) << watch.transcript();
        EXPECT_EQ((*seen)["serial"], p.serial);
        EXPECT_EQ((*seen)["address"], p.address);
        const std::optional<json> moving = watch.await("moving", {{"mac", p.mac}});
        ASSERT_TRUE(moving) << watch.transcript();
        EXPECT_EQ((*moving)["from"], p.address);
        EXPECT_EQ((*moving)["to"], expected[i]);
        EXPECT_EQ((*moving)["attempt"], 1);
        const std::optional<json> confirmed = watch.await("confirmed", {{"mac", p.mac}});
        ASSERT_TRUE(confirmed) << watch.transcript();
        EXPECT_EQ((*confirmed)["to"], expected[i]);
        EXPECT_EQ((*confirmed)["serial"], p.serial);
        EXPECT_TRUE(lab::holdsAddress(p.ns, expected[i])) << p.name;
        EXPECT_FALSE(lab::holdsAddress(p.ns, p.address)) << p.name;
    }
    stop(watch);
    const json stopped = watch.events().back();
    EXPECT_EQ(stopped["seen"], 3);
    EXPECT_EQ(stopped["moved"], 3);
    EXPECT_EQ(stopped["pool_left"], 7);
    EXPECT_EQ(watch.errText(), "") << "no status line off a terminal";

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Printer& p = **printers[i];
        const std::vector<quorvex::JournalRow> entries = entriesOf(journal, p.mac);
        ASSERT_EQ(entries.size(), 1u) << p.name;
        EXPECT_EQ(entries[0].command, "watch");
        EXPECT_EQ(entries[0].run, run);
        EXPECT_EQ(entries[0].outcome, quorvex::JournalOutcome::Confirmed);
        EXPECT_EQ(entries[0].serial, p.serial);
        EXPECT_EQ(entries[0].oldAddress, p.address);
        EXPECT_EQ(entries[0].newAddress, expected[i]);
    }
}

TEST(WatchPlugIn, PrintersPluggedInTogetherGetTheLowestAddressesInTheOrderSeen) {
    const std::string journal = freshJournal("together");
    Watch watch(journal, {"--pool", "203.0.113.110-203.0.113.119"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    std::vector<std::unique_ptr<PluggedIn>> printers;
    for (const char* name : {"t1", "t2", "t3"})
        printers.push_back(std::make_unique<PluggedIn>(name));
    for (const auto& p : printers)
        ASSERT_TRUE(watch.await("confirmed", {{"mac", (*p)->mac}})) << watch.transcript();

    const std::vector<std::string> lowest{"203.0.113.110", "203.0.113.111", "203.0.113.112"};
    const std::vector<json> seen = watch.events("seen");
    ASSERT_EQ(seen.size(), 3u) << watch.transcript();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const std::optional<json> confirmed = watch.await("confirmed", {{"mac", seen[i]["mac"]}}, seconds(0));
        ASSERT_TRUE(confirmed);
        EXPECT_EQ((*confirmed)["to"], lowest[i]) << watch.transcript();
    }
    for (const auto& p : printers)
        EXPECT_TRUE(lab::holdsAddress((*p)->ns, watch.await("confirmed", {{"mac", (*p)->mac}})->at("to")));
    stop(watch);
}

TEST(WatchPlugIn, APrinterPastTheLastPoolAddressWaitsWhereItIs) {
    const std::string journal = freshJournal("used-up");
    Watch watch(journal, {"--pool", "203.0.113.120-203.0.113.120"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    const PluggedIn first("u1");
    ASSERT_TRUE(watch.await("confirmed", {{"mac", first->mac}, {"to", "203.0.113.120"}}))
        << watch.transcript();
    const PluggedIn second("u2");
    ASSERT_TRUE(watch.await("seen", {{"mac", second->mac}})) << watch.transcript();
    const std::optional<json> usedUp = watch.await("pool_used_up");
    ASSERT_TRUE(usedUp) << watch.transcript();
    EXPECT_EQ((*usedUp)["waiting"], 1);
    stop(watch);
    for (const json& moving : watch.events("moving"))
        EXPECT_EQ(moving["mac"], first->mac) << watch.transcript();
    EXPECT_EQ(watch.events().back()["pool_left"], 0);
    EXPECT_EQ(setRequestsFor(*second), 0);
    EXPECT_TRUE(lab::holdsAddress(second->ns, second->address));
}

// Printers whose answers are odd but whole: each is still one printer, moved once.
struct FaultCase {
    const char* mode;  ///< the simulator's fault mode
    const char* pool;
};

class WatchFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(WatchFaults, APrinterWithOddAnswersIsFollowedAsOneAndConfirmedOnce) {
    const FaultCase& c = GetParam();
    Watch watch(freshJournal(std::string("fault-") + c.mode), {"--pool", c.pool});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    const PluggedIn p(std::string("f") + c.mode, std::string("--fault ") + c.mode);
    const std::optional<json> confirmed = watch.await("confirmed", {{"mac", p->mac}});
    ASSERT_TRUE(confirmed) << watch.transcript();
    const std::string to = (*confirmed)["to"];
    EXPECT_EQ(to, std::string(c.pool).substr(0, std::string(c.pool).find('-')));
    stop(watch);
    EXPECT_EQ(watch.events("seen").size(), 1u) << watch.transcript();
    EXPECT_EQ(watch.events("confirmed").size(), 1u) << watch.transcript();
    EXPECT_TRUE(lab::holdsAddress(p->ns, to));
}

const FaultCase kFaultCases[] = {
    {"twice", "203.0.113.140-203.0.113.144"},      // two answers to each request copy
    {"broadcast", "203.0.113.145-203.0.113.149"},  // answers by broadcast, as one with no route back
};
INSTANTIATE_TEST_SUITE_P(Odd, WatchFaults, testing::ValuesIn(kFaultCases),
                         [](const auto& row) { return std::string(row.param.mode); });

}  // namespace
