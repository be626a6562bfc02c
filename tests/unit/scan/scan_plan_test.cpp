// What the core scan asks for on subnets of every size and named ranges, and the ranges it reads.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "free_scan_fixture.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;

std::vector<Ipv4Address> distinctAsked(const ScriptedArp& script) {
    std::set<Ipv4Address> asked;
    for (const auto& question : script.sent)
        asked.insert(question.address);
    return {asked.begin(), asked.end()};
}

TEST_F(SubnetScan, AsksForEveryHostOfTheAdaptersSubnetAndNothingElse) {
    struct Case {
        LocalInterface local;
        const char* first;
        const char* last;
        const char* named;
    };
    const std::vector<Case> cases = {
        {adapter("203.0.113.10", 24, "203.0.113.1"), "203.0.113.1", "203.0.113.254",
         "203.0.113.0/24, 254 hosts"},
        {adapter("203.0.113.10", 25, "203.0.113.1"), "203.0.113.1", "203.0.113.126",
         "203.0.113.0/25, 126 hosts"},
        {adapter("203.0.113.200", 25, "203.0.113.129"), "203.0.113.129", "203.0.113.254",
         "203.0.113.128/25, 126 hosts"},
        {adapter("203.0.113.10", 29, "203.0.113.9"), "203.0.113.9", "203.0.113.14",
         "203.0.113.8/29, 6 hosts"},
        {adapter("203.0.113.9", 30, "203.0.113.10"), "203.0.113.9", "203.0.113.10",
         "203.0.113.8/30, 2 hosts"},
        {adapter("198.18.1.10", 22, "198.18.0.1"), "198.18.0.1", "198.18.3.254", "198.18.0.0/22, 1022 hosts"},
        {adapter("198.18.9.10", 20, "198.18.0.1"), "198.18.0.1", "198.18.15.254",
         "198.18.0.0/20, 4094 hosts"},
        // Wider than a /20: the PC's own /24 inside it.
        {adapter("198.18.5.10", 16, "198.18.0.1"), "198.18.5.1", "198.18.5.254", "198.18.5.0/24, 254 hosts"},
        // No mask reported: a /24, as the adapter's address suggests nothing better.
        {{"eth0", 2, ip("203.0.113.10"), Ipv4Address{}, ip("203.0.113.1")},
         "203.0.113.1",
         "203.0.113.254",
         "203.0.113.0/24, 254 hosts"},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        useArp(script);
        net.state.local = c.local;
        script.own = {c.local.address};
        const FreeScanResult result = scanFreeAddresses({});
        const std::string what = c.named;
        ASSERT_EQ(result.status, Status::Ok) << what;
        EXPECT_EQ(result.plan.targets.describe(), c.named);
        const std::vector<Ipv4Address> expected = span(c.first, c.last, {c.local.address, c.local.gateway});
        EXPECT_EQ(distinctAsked(script), expected) << what << ": every host but the PC and the gateway";
        EXPECT_EQ(sortedAddresses(result.freeAddresses), expected) << what << ": nobody answered";
        EXPECT_EQ(result.framesSent, static_cast<int>(script.sent.size())) << what;
    }
}

TEST_F(SubnetScan, ANamedRangeMustLieInsideTheAdaptersSubnet) {
    struct Case {
        const char* range;
        std::optional<ScanProblem> problem;
        const char* first;  ///< what is asked when there is no problem
        const char* last;
        const char* named;
    };
    const LocalInterface wide = adapter("198.18.5.10", 16, "198.18.0.1");
    const std::vector<Case> cases = {
        {"198.18.0.0/22", std::nullopt, "198.18.0.1", "198.18.3.254", "198.18.0.0/22, 1022 hosts"},
        {"198.18.7.20-198.18.8.5", std::nullopt, "198.18.7.20", "198.18.8.5",
         "198.18.7.20-198.18.8.5, 242 hosts"},
        {"198.18.7.9/32", std::nullopt, "198.18.7.9", "198.18.7.9", "198.18.7.9/32, 1 host"},
        // The subnet's own network address is left out of a range that starts there.
        {"198.18.0.0-198.18.0.9", std::nullopt, "198.18.0.1", "198.18.0.9", "198.18.0.1-198.18.0.9, 9 hosts"},
        {"198.19.0.0/24", ScanProblem::RangeOutsideSubnet, nullptr, nullptr, nullptr},
        {"198.18.255.200-198.19.0.20", ScanProblem::RangeOutsideSubnet, nullptr, nullptr, nullptr},
        {"198.18.0.0/19", ScanProblem::RangeTooLarge, nullptr, nullptr, nullptr},
        {"198.18.255.255/32", ScanProblem::RangeHasNoHosts, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ScriptedArp script;
        useArp(script);
        const std::optional<ScanTargets> range = ScanTargets::parse(c.range);
        ASSERT_TRUE(range) << c.range;
        net.state.local = wide;
        script.own = {wide.address};
        FreeScanOptions options;
        options.range = range;
        const FreeScanResult result = scanFreeAddresses(options);
        EXPECT_EQ(result.plan.problem, c.problem) << c.range;
        if (c.problem) {
            EXPECT_EQ(result.status, Status::NothingToScan) << c.range;
            EXPECT_TRUE(script.sent.empty()) << c.range << ": nothing is probed";
            EXPECT_EQ(script.sessionsOpened, 0) << c.range;
            EXPECT_FALSE(result.plan.problemText().empty());
            continue;
        }
        ASSERT_EQ(result.status, Status::Ok) << c.range;
        EXPECT_EQ(result.plan.targets.describe(), c.named);
        EXPECT_EQ(distinctAsked(script), span(c.first, c.last, {wide.address, wide.gateway})) << c.range;
    }
    // The text names what was asked and what it had to lie in.
    EXPECT_EQ(planFreeScan(wide, ScanTargets::parse("198.19.0.0/24")).problemText(),
              "the range 198.19.0.0/24 is not inside the PC's subnet 198.18.0.0/16");
}

TEST_F(SubnetScan, AnAdapterWithoutASubnetProbesNothing) {
    for (const int prefix : {31, 32}) {
        ScriptedArp script;
        useArp(script);
        const FreeScanResult result = [&] {
            net.state.local = adapter("203.0.113.10", prefix, "203.0.113.11");
            script.own = {ip("203.0.113.10")};
            return scanFreeAddresses({});
        }();
        EXPECT_EQ(result.status, Status::NothingToScan) << prefix;
        EXPECT_EQ(result.plan.problem, ScanProblem::AdapterNoSubnet) << prefix;
        EXPECT_NE(result.plan.problemText().find("/" + std::to_string(prefix)), std::string::npos);
        EXPECT_TRUE(script.sent.empty() && script.probed.empty()) << prefix;
    }
}

TEST(ScanTargets, ParsesASubnetOrARangeAndNothingElse) {
    EXPECT_EQ(ScanTargets::parse("198.18.0.0/22")->describe(), "198.18.0.0/22, 1022 hosts");
    EXPECT_EQ(ScanTargets::parse("198.18.1.77/22")->toString(), "198.18.0.0/22") << "taken to its network";
    EXPECT_EQ(ScanTargets::parse("203.0.113.5-203.0.113.5")->count(), 1u);
    for (const char* bad : {"", "198.18.0.0", "198.18.0.0/33", "203.0.113.9-203.0.113.5", "203.0.113.5-",
                            "-203.0.113.5", "a-b", "203.0.113.5 - 203.0.113.9"})
        EXPECT_FALSE(ScanTargets::parse(bad)) << bad;
}

}  // namespace
}  // namespace quorvex
