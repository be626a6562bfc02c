// The address rules as tables: prefix lengths /0 to /32, network and broadcast addresses, the
// gateway inside and outside, non-contiguous masks, and what the adapter lends.
#include "quorvex/address_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex {
namespace {

Ipv4Address ip(const char* text) {
    return *Ipv4Address::parse(text);
}

LocalInterface adapter(const char* address, const char* mask, const char* gateway) {
    LocalInterface local;
    local.name = "eth0";
    local.address = ip(address);
    local.mask = ip(mask);
    local.gateway = ip(gateway);
    return local;
}

TEST(Subnet, PrefixLengthsAndHostCounts) {
    struct Case {
        int prefix;
        std::uint32_t hosts;
    };
    const Case cases[] = {{0, 0xFFFFFFFEu}, {8, 16777214}, {20, 4094}, {22, 1022}, {24, 254},
                          {25, 126},        {30, 2},       {31, 0},    {32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const Ipv4Address mask = maskOfPrefix(c.prefix);
        EXPECT_EQ(prefixLengthOf(mask), c.prefix);
        const Subnet net = *Subnet::of(ip("198.18.1.10"), mask);
        EXPECT_EQ(net.prefixLength, c.prefix);
        EXPECT_EQ(net.hostCount(), c.hosts);
        EXPECT_TRUE(net.contains(ip("198.18.1.10")));
    }
    for (const char* broken : {"255.0.255.0", "255.255.255.1", "0.255.255.255", "255.255.253.0"})
        EXPECT_FALSE(prefixLengthOf(ip(broken))) << broken;
}

TEST(Subnet, BoundsAndText) {
    const Subnet net = *Subnet::parse("198.18.1.10/22");
    EXPECT_EQ(net.toString(), "198.18.0.0/22");
    EXPECT_EQ(net.firstHost(), ip("198.18.0.1"));
    EXPECT_EQ(net.lastHost(), ip("198.18.3.254"));
    EXPECT_EQ(net.broadcast(), ip("198.18.3.255"));
    EXPECT_TRUE(net.contains(ip("198.18.2.255")));  // an inner .255 is a host of a /22
    EXPECT_FALSE(net.contains(ip("198.18.4.0")));
    for (const char* bad : {"198.18.0.0", "198.18.0.0/", "198.18.0.0/33", "198.18.0.0/-1", "x/24",
                            "198.18.0.0/024", "198.18.0.0/2 "})
        EXPECT_FALSE(Subnet::parse(bad)) << bad;
}

struct PlanCase {
    const char* name;
    const char* address;
    const char* mask;     // nullptr: the adapter's
    const char* gateway;  // nullptr: the adapter's
    std::optional<AddressRule> rule;
    const char* text = nullptr;  // the refusal's text, where the case checks it
};

class AddressPlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(AddressPlanTest, OnTheAdapter25) {
    const PlanCase& c = GetParam();
    const LocalInterface local = adapter("203.0.113.10", "255.255.255.128", "203.0.113.1");
    const std::vector<Ipv4Address> own = {ip("203.0.113.10"), ip("198.51.100.10")};
    AddressPlan plan{ip(c.address), {}, {}};
    if (c.mask) plan.mask = ip(c.mask);
    if (c.gateway) plan.gateway = ip(c.gateway);
    const PlanCheck check = checkAddressPlan(plan, local, own);
    if (!c.rule) {
        ASSERT_FALSE(check.problem) << check.problem->text();
        EXPECT_EQ(check.plan.address, plan.address);
        EXPECT_EQ(check.plan.mask, plan.mask.value_or(local.mask));
        EXPECT_EQ(check.plan.gateway, plan.gateway.value_or(local.gateway));
        return;
    }
    ASSERT_TRUE(check.problem);
    EXPECT_EQ(check.problem->rule, *c.rule) << check.problem->text();
    if (c.text) {
        EXPECT_EQ(check.problem->text(), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AddressPlanTest,
    ::testing::Values(
        PlanCase{"adapter_lends_both", "203.0.113.20", nullptr, nullptr, std::nullopt},
        PlanCase{"outside_adapter_half", "203.0.113.200", nullptr, nullptr,
                 AddressRule::OutsideAdapterSubnet},
        PlanCase{"network_of_adapter", "203.0.113.0", nullptr, nullptr, AddressRule::NetworkAddress,
                 "203.0.113.0 is the network address of 203.0.113.0/25"},
        PlanCase{"broadcast_of_adapter", "203.0.113.127", nullptr, nullptr, AddressRule::BroadcastAddress},
        PlanCase{"adapter_gateway", "203.0.113.1", nullptr, "203.0.113.2", AddressRule::AdapterGateway},
        PlanCase{"adapter_gateway_lent", "203.0.113.1", nullptr, nullptr, AddressRule::AdapterGateway,
                 "203.0.113.1 is the PC's gateway"},
        PlanCase{"pc_address", "203.0.113.10", nullptr, nullptr, AddressRule::PcOwnAddress},
        PlanCase{"pc_alias", "198.51.100.10", "255.255.255.0", "198.51.100.1", AddressRule::PcOwnAddress},
        PlanCase{"gateway_outside_given_mask", "203.0.113.200", "255.255.255.128", nullptr,
                 AddressRule::GatewayOutsideSubnet, "gateway 203.0.113.1 is outside 203.0.113.128/25"},
        PlanCase{"other_segment", "198.51.100.60", "255.255.255.0", "198.51.100.1", std::nullopt},
        PlanCase{"other_segment_22_inner_255", "198.18.1.255", "255.255.252.0", "198.18.0.1", std::nullopt},
        PlanCase{"other_segment_22_broadcast", "198.18.3.255", "255.255.252.0", "198.18.0.1",
                 AddressRule::BroadcastAddress},
        PlanCase{"mask_not_contiguous", "198.51.100.60", "255.0.255.0", "198.51.100.1",
                 AddressRule::MaskNotContiguous},
        PlanCase{"mask_31", "198.51.100.60", "255.255.255.254", "198.51.100.61", AddressRule::MaskOutOfRange},
        PlanCase{"mask_32", "198.51.100.60", "255.255.255.255", "198.51.100.1", AddressRule::MaskOutOfRange},
        PlanCase{"mask_7", "198.51.100.60", "254.0.0.0", "198.51.100.1", AddressRule::MaskOutOfRange},
        PlanCase{"mask_8", "10.1.2.3", "255.0.0.0", "10.0.0.1", std::nullopt},
        PlanCase{"mask_30", "198.51.100.1", "255.255.255.252", "198.51.100.2", std::nullopt},
        PlanCase{"zero_mask", "198.51.100.60", "0.0.0.0", "198.51.100.1", AddressRule::MaskOutOfRange},
        PlanCase{"multicast", "224.0.0.1", "255.255.255.0", "224.0.0.2", AddressRule::NotHostAddress},
        PlanCase{"loopback_target", "127.0.0.5", "255.0.0.0", "127.0.0.1", AddressRule::NotHostAddress},
        PlanCase{"gateway_is_broadcast", "198.51.100.60", "255.255.255.0", "198.51.100.255",
                 AddressRule::GatewayNetworkAddress},
        PlanCase{"gateway_is_address", "198.51.100.60", "255.255.255.0", "198.51.100.60",
                 AddressRule::GatewayIsAddress}),
    [](const ::testing::TestParamInfo<PlanCase>& row) { return std::string(row.param.name); });

TEST(AddressPlan, WhatTheAdapterCannotLend) {
    struct Case {
        LocalInterface local;
        AddressRule rule;
    };
    const Case cases[] = {
        {adapter("203.0.113.10", "255.255.255.0", "0.0.0.0"), AddressRule::NoGateway},
        {adapter("203.0.113.10", "255.255.255.254", "203.0.113.11"), AddressRule::AdapterNoSubnet},
        {adapter("203.0.113.10", "255.255.255.255", "0.0.0.0"), AddressRule::AdapterNoSubnet},
        {adapter("127.0.0.1", "255.0.0.0", "0.0.0.0"), AddressRule::AdapterLoopback},
        {adapter("203.0.113.10", "0.0.0.0", "203.0.113.1"), AddressRule::AdapterNoMask},
    };
    for (const Case& c : cases) {
        const PlanCheck check = checkAddressPlan({ip("203.0.113.20"), {}, {}}, c.local, {});
        ASSERT_TRUE(check.problem) << c.local.mask.toString();
        EXPECT_EQ(check.problem->rule, c.rule) << check.problem->text();
    }
    // A /31 adapter can still send a plan that brings its own mask and gateway, and one without a
    // default route a plan that brings its gateway; a loopback adapter reaches no printer at all.
    const AddressPlan own{ip("198.51.100.60"), ip("255.255.255.0"), ip("198.51.100.1")};
    EXPECT_FALSE(checkAddressPlan(own, cases[1].local, {}).problem);
    EXPECT_FALSE(checkAddressPlan({ip("203.0.113.20"), {}, ip("203.0.113.1")}, cases[0].local, {}).problem);
    const PlanCheck loopback = checkAddressPlan(own, cases[3].local, {});
    ASSERT_TRUE(loopback.problem);
    EXPECT_EQ(loopback.problem->rule, AddressRule::AdapterLoopback);

    // The adapter's own verdict, before any address is looked at: what it must lend decides.
    EXPECT_FALSE(adapterProblem(false, false, cases[1].local));
    EXPECT_EQ(adapterProblem(true, false, cases[1].local)->rule, AddressRule::AdapterNoSubnet);
    EXPECT_FALSE(adapterProblem(true, false, cases[0].local));
    EXPECT_EQ(adapterProblem(false, true, cases[0].local)->rule, AddressRule::NoGateway);
    EXPECT_EQ(adapterProblem(false, false, cases[3].local)->text(),
              "the PC's adapter eth0 is a loopback adapter: no printer can be reached on it");
}

TEST(PrinterMac, GroupAndZeroAreNoPrinters) {
    EXPECT_FALSE(printerMacProblem(*MacAddress::parse("02-51-56-00-00-01")));
    for (const char* mac :
         {"FF-FF-FF-FF-FF-FF", "00-00-00-00-00-00", "01-00-5E-00-00-01", "33-33-00-00-00-01"})
        EXPECT_TRUE(printerMacProblem(*MacAddress::parse(mac))) << mac;
}

}  // namespace
}  // namespace quorvex
