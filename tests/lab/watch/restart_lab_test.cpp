// An address an earlier run of the watch gave stays that printer's in the next run: the record
// reserves it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "watch_lab.h"

namespace {

using namespace quorvex::watch_lab;

// Lab: no printers. An address one run gave stays that printer's in the next run, though the
// printer is gone and the address silent: another printer gets the next one, and the same
// printer back (reset to its factory address) gets its own again.
struct RestartCase {
    const char* name;
    bool sameMac;  ///< the second run's printer has the first one's MAC
    const char* first;
    const char* second;  ///< the address the second run gives
};

class WatchRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(WatchRestart, AnAddressAnEarlierRunGaveStaysThatPrintersOwn) {
    const RestartCase& c = GetParam();
    const std::string journal = freshJournal(std::string("restart-") + c.name);
    const std::vector<std::string> pool{"--pool", std::string(c.first) + "-" + c.second};
    std::string firstRun, firstMac, firstSerial;
    {
        Watch first(journal, pool);
        const std::optional<json> started = first.await("started");
        ASSERT_TRUE(started) << first.transcript();
        firstRun = (*started)["run"];
        PluggedIn a(std::string("r") + c.name);
        firstMac = a->mac;
        firstSerial = a->serial;
        ASSERT_TRUE(first.await("confirmed", {{"mac", a->mac}, {"to", c.first}})) << first.transcript();
        stop(first);
        a.unplug();
    }
    // The PC's kernel would still take the address as reachable for half a minute; the next
    // run is to hold it back by the journal alone.
    ASSERT_EQ(std::system("ip neigh flush all"), 0);

    Watch second(journal, pool);
    const std::optional<json> started = second.await("started");
    ASSERT_TRUE(started) << second.transcript();
    EXPECT_NE((*started)["run"], firstRun);
    const std::optional<json> skipped = second.await("address_skipped", {{"address", c.first}});
    ASSERT_TRUE(skipped) << second.transcript();
    // "reserved for SERIAL (MAC) since TIME by run RUN": the record's words, said once at the start.
    const std::string reason = (*skipped)["reason"];
    EXPECT_TRUE(reason.starts_with("reserved for " + firstSerial + " (" + firstMac + ") since ")) << reason;
    EXPECT_TRUE(reason.ends_with(" by run " + firstRun)) << reason;

    const PluggedIn b(std::string("q") + c.name, c.sameMac ? "--mac " + firstMac : "");
    const std::optional<json> confirmed = second.await("confirmed", {{"mac", b->mac}});
    ASSERT_TRUE(confirmed) << second.transcript();
    EXPECT_EQ((*confirmed)["to"], c.sameMac ? c.first : c.second);
    stop(second);
    EXPECT_TRUE(lab::holdsAddress(b->ns, (*confirmed)["to"]));
}

// Two-address pools: the second address is the next one.
const RestartCase kRestartCases[] = {
    {"another", false, "203.0.113.100", "203.0.113.101"},
    {"same", true, "203.0.113.105", "203.0.113.106"},
};
INSTANTIATE_TEST_SUITE_P(Runs, WatchRestart, testing::ValuesIn(kRestartCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
