// Pool addresses that are not to be handed out (a live host, the PC, its gateway, a printer left
// out by a filter) are skipped for the next.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "watch_lab.h"

namespace {

using namespace quorvex::watch_lab;

// Lab: one local printer p1 (203.0.113.20), one ARP-only host (203.0.113.250). Each row's pool
// starts at an address that is not to be handed out; p1 is kept out by --only-mac.
struct HeldCase {
    const char* name;
    const char* pool;
    const char* held;
    std::string reason;  ///< what the skip's reason must say
    const char* given;
};

class WatchSkips : public testing::TestWithParam<HeldCase> {};

TEST_P(WatchSkips, AHeldPoolAddressIsSkippedForTheNext) {
    const HeldCase& c = GetParam();
    const std::string journal = freshJournal(std::string("held-") + c.name);
    Watch watch(journal, {"--pool", c.pool, "--only-mac", "02-51-56-04"});
    ASSERT_TRUE(watch.await("started")) << watch.transcript();
    const PluggedIn p(std::string("h") + c.name);
    const std::optional<json> confirmed = watch.await("confirmed", {{"mac", p->mac}});
    ASSERT_TRUE(confirmed) << watch.transcript();
    EXPECT_EQ((*confirmed)["to"], c.given);
    EXPECT_TRUE(lab::holdsAddress(p->ns, c.given));
    const std::optional<json> skipped = watch.await("address_skipped", {{"address", c.held}}, seconds(0));
    ASSERT_TRUE(skipped) << watch.transcript();
    EXPECT_NE((*skipped)["reason"].get<std::string>().find(c.reason), std::string::npos)
        << (*skipped)["reason"];
    for (const json& moving : watch.events("moving"))
        EXPECT_NE(moving["to"], c.held) << watch.transcript();
    stop(watch);
    EXPECT_TRUE(lab::holdsAddress(lab::printerNamed("p1").ns, "203.0.113.20"));
}

const HeldCase kHeldCases[] = {
    {"live", "203.0.113.250-203.0.113.252", "203.0.113.250", "held by a live host (", "203.0.113.251"},
    {"pc", "203.0.113.10-203.0.113.12", "203.0.113.10", "this PC's own address", "203.0.113.11"},
    {"gateway", "203.0.113.1-203.0.113.3", "203.0.113.1", "the PC's gateway", "203.0.113.2"},
    // p1 is filtered, yet its address is held all the same.
    {"printer", "203.0.113.20-203.0.113.22", "203.0.113.20", "held by printer QVL0000001 (02-51-56-00-00-01)",
     "203.0.113.21"},
};
INSTANTIATE_TEST_SUITE_P(Held, WatchSkips, testing::ValuesIn(kHeldCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
