// The one-key pairing of the core API: printers and free addresses in order, printers no
// request can name left out without taking an address, addresses the check refuses passed over.
#include "quorvex/one_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex {
namespace {

Ipv4Address ip(const char* text) {
    return *Ipv4Address::parse(text);
}

const LocalInterface kAdapter{"eth0", 2, ip("203.0.113.10"), ip("255.255.255.0"), ip("203.0.113.1")};

PrinterInfo printer(const char* mac, const char* address) {
    return {mac, "QVL0000001", ip(address)};
}

struct PairingCase {
    const char* name;
    std::vector<PrinterInfo> printers;
    std::vector<const char*> freeAddresses;
    std::vector<std::string> moves;    ///< "MAC -> address"
    std::vector<std::string> leftOut;  ///< "MAC: reason"
    std::size_t skipped = 0;
};

class OneKeyPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(OneKeyPairing, InOrderPastWhatCannotBeUsed) {
    const PairingCase& c = GetParam();
    std::vector<Ipv4Address> free;
    for (const char* address : c.freeAddresses)
        free.push_back(ip(address));
    const std::vector<Ipv4Address> own{ip("203.0.113.10")};
    const OneKeyPlan plan = planOneKey(c.printers, free, std::nullopt, std::nullopt, kAdapter, own);
    std::vector<std::string> moves;
    for (const OneKeyMove& move : plan.moves) {
        moves.push_back(move.printer.mac + " -> " + move.plan.address.toString());
        EXPECT_EQ(move.plan.mask, kAdapter.mask);
        EXPECT_EQ(move.plan.gateway, kAdapter.gateway);
    }
    std::vector<std::string> leftOut;
    for (const OneKeyLeftOut& left : plan.leftOut)
        leftOut.push_back(left.printer.mac + ": " + left.reason);
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(leftOut, c.leftOut);
    EXPECT_EQ(plan.skipped.size(), c.skipped);
    EXPECT_FALSE(plan.adapter);
}

const PrinterInfo kP1 = printer("02-51-56-00-00-01", "203.0.113.20");
const PrinterInfo kP2 = printer("02-51-56-00-00-02", "203.0.113.21");
const PrinterInfo kP3 = printer("02-51-56-00-00-03", "198.51.100.7");

INSTANTIATE_TEST_SUITE_P(
    Table, OneKeyPairing,
    ::testing::Values(
        PairingCase{"printer_i_takes_free_address_i",
                    {kP1, kP2, kP3},
                    {"203.0.113.200", "203.0.113.100", "203.0.113.150"},
                    {"02-51-56-00-00-01 -> 203.0.113.200", "02-51-56-00-00-02 -> 203.0.113.100",
                     "02-51-56-00-00-03 -> 203.0.113.150"},
                    {}},
        PairingCase{"fewer_free_addresses",
                    {kP1, kP2, kP3},
                    {"203.0.113.200"},
                    {"02-51-56-00-00-01 -> 203.0.113.200"},
                    {"02-51-56-00-00-02: no free address left", "02-51-56-00-00-03: no free address left"}},
        PairingCase{
            "unreadable_and_group_macs_take_no_address",
            {printer("garbage", "203.0.113.30"), kP1, printer("FF-FF-FF-FF-FF-FF", "203.0.113.31"), kP2},
            {"203.0.113.200", "203.0.113.201"},
            {"02-51-56-00-00-01 -> 203.0.113.200", "02-51-56-00-00-02 -> 203.0.113.201"},
            {"garbage: its MAC text cannot be read",
             "FF-FF-FF-FF-FF-FF: MAC FF-FF-FF-FF-FF-FF is a group address, not one printer's"}},
        PairingCase{
            "the_same_mac_twice",
            {kP1, printer("02:51:56:00:00:01", "203.0.113.40")},
            {"203.0.113.200", "203.0.113.201"},
            {"02-51-56-00-00-01 -> 203.0.113.200"},
            {"02:51:56:00:00:01: MAC 02-51-56-00-00-01 answered twice (two devices, or a forged answer)"}},
        PairingCase{"refused_repeated_and_held_addresses_are_passed_over",
                    {kP1, kP2},
                    {"203.0.113.1", "203.0.113.255", "203.0.113.10", "198.51.100.5", "203.0.113.21",
                     "203.0.113.60", "203.0.113.60", "203.0.113.61"},
                    {"02-51-56-00-00-01 -> 203.0.113.60", "02-51-56-00-00-02 -> 203.0.113.61"},
                    {},
                    6}),
    [](const ::testing::TestParamInfo<PairingCase>& row) { return std::string(row.param.name); });

TEST(OneKeyPlan, AnAdapterThatCannotLendPlansNothing) {
    LocalInterface host32 = kAdapter;
    host32.mask = ip("255.255.255.255");
    const OneKeyPlan plan = planOneKey({kP1}, {ip("203.0.113.60")}, std::nullopt, std::nullopt, host32, {});
    ASSERT_TRUE(plan.adapter);
    EXPECT_EQ(plan.adapter->rule, AddressRule::AdapterNoSubnet);
    EXPECT_TRUE(plan.moves.empty());
    ASSERT_EQ(plan.leftOut.size(), 1u);
    EXPECT_EQ(plan.leftOut[0].reason, plan.adapter->text());

    const OneKeyPlan given =
        planOneKey({kP1}, {ip("203.0.113.60")}, ip("255.255.255.0"), ip("203.0.113.1"), host32, {});
    ASSERT_EQ(given.moves.size(), 1u);
    EXPECT_EQ(given.moves[0].plan.mask, ip("255.255.255.0"));
}

}  // namespace
}  // namespace quorvex
