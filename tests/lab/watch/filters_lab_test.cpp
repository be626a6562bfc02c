// What the watch leaves alone (filtered by MAC or serial, not in its plan, half of a plan line of
// both) gets no set request; the rest is moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "watch_lab.h"

namespace {

using namespace quorvex::watch_lab;

// Lab: no printers. Each row plugs in one printer that the watch must leave alone, then one it
// must move; the first never gets a set request and keeps its factory address.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> options;
    std::string plan;    ///< the --plan file's text, if any
    const char* alone;   ///< lab.sh add options of the printer left alone
    const char* moved;   ///< of the one moved
    std::string reason;  ///< how the left_alone reason must start
    const char* target;
    const char* mask;
};

class WatchChooses : public testing::TestWithParam<ChoiceCase> {};

TEST_P(WatchChooses, LeavesAloneWhatIsNotItsToMoveAndMovesTheRest) {
    const ChoiceCase& c = GetParam();
    std::vector<std::string> options = c.options;
    if (!c.plan.empty()) {
        const std::filesystem::path plan = workFolder() / (std::string(c.name) + "-plan.csv");
        std::ofstream(plan) << c.plan;
        options.insert(options.end(), {"--plan", plan.string()});
    }
    Watch watch(freshJournal(std::string("choice-") + c.name), options);
    ASSERT_TRUE(watch.await("started")) << watch.transcript();

    const PluggedIn alone(std::string("a") + c.name, c.alone);
    const std::optional<json> left = watch.await("left_alone", {{"mac", alone->mac}});
    ASSERT_TRUE(left) << watch.transcript();
    EXPECT_EQ((*left)["serial"], alone->serial);
    EXPECT_EQ((*left)["address"], alone->address);
    EXPECT_TRUE((*left)["reason"].get<std::string>().starts_with(c.reason)) << (*left)["reason"];

    const PluggedIn moved(std::string("m") + c.name, c.moved);
    const std::optional<json> moving = watch.await("moving", {{"mac", moved->mac}});
    ASSERT_TRUE(moving) << watch.transcript();
    EXPECT_EQ((*moving)["to"], c.target);
    EXPECT_EQ((*moving)["mask"], c.mask);
    ASSERT_TRUE(watch.await("confirmed", {{"mac", moved->mac}, {"to", c.target}})) << watch.transcript();
    EXPECT_TRUE(lab::holdsAddress(moved->ns, c.target));
    stop(watch);

    // The rounds that moved the other one left this one where it was, and said so only once.
    std::size_t saidAlone = 0;
    for (const json& e : watch.events("left_alone"))
        saidAlone += e["mac"] == alone->mac;
    EXPECT_EQ(saidAlone, 1u) << watch.transcript();
    for (const json& move : watch.events("moving"))
        EXPECT_EQ(move["mac"], moved->mac) << watch.transcript();
    EXPECT_EQ(setRequestsFor(*alone), 0);
    EXPECT_GT(setRequestsFor(*moved), 0);
    EXPECT_TRUE(lab::holdsAddress(alone->ns, alone->address));
}

const ChoiceCase kChoiceCases[] = {
    {"mac",
     {"--pool", "203.0.113.100-203.0.113.104", "--only-mac", "02-51-56-05"},
     "",
     "--mac 02-51-56-04-00-10",
     "--mac 02-51-56-05-00-10",
     "filtered by --only-mac 02-51-56-05",
     "203.0.113.100",
     "255.255.255.0"},
    // Separators and case do not count in a MAC prefix.
    {"macform",
     {"--pool", "203.0.113.105-203.0.113.109", "--only-mac", "02:51:56:0a"},
     "",
     "--mac 02-51-56-04-00-20",
     "--mac 02-51-56-0A-00-20",
     "filtered by --only-mac",
     "203.0.113.105",
     "255.255.255.0"},
    {"serial",
     {"--pool", "203.0.113.110-203.0.113.114", "--only-serial", "QVB"},
     "",
     "--serial QVA0000030",
     "--serial QVB0000030",
     "filtered by --only-serial QVB",
     "203.0.113.110",
     "255.255.255.0"},
    {"planserial",
     {},
     "serial,ip\nQVP0000041,203.0.113.77\n",
     "--serial QVP0000042",
     "--serial QVP0000041",
     "not in the plan",
     "203.0.113.77",
     "255.255.255.0"},
    {"planmac",
     {},
     "mac,ip,mask,gateway\n02:51:56:04:00:51,203.0.113.78,255.255.255.128,203.0.113.1\n",
     "--mac 02-51-56-04-00-52",
     "--mac 02-51-56-04-00-51",
     "not in the plan",
     "203.0.113.78",
     "255.255.255.128"},
    // A line of MAC and serial: the host with its serial and another MAC is not the printer.
    {"planboth",
     {},
     "mac,serial,ip\n02-51-56-04-00-61,QVP0000061,203.0.113.79\n",
     "--mac 02-51-56-04-00-62 --serial QVP0000061",
     "--mac 02-51-56-04-00-61 --serial QVP0000061",
     "the plan's line 2 names 02-51-56-04-00-61 with serial \"QVP0000061\"; this printer answers with MAC",
     "203.0.113.79",
     "255.255.255.0"},
};
INSTANTIATE_TEST_SUITE_P(Filters, WatchChooses, testing::ValuesIn(kChoiceCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
