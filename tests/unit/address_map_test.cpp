// The map of the PC's subnet from a scripted scan, discovery and record: each state and who it
// names, the sizes from a /30 to a /20 and the /24 of a wider subnet.
#include <gtest/gtest.h>

#include "quorvex/address_map.h"
#include "reserving_row.h"

namespace quorvex {
namespace {

Ipv4Address ip(const char* text) {
    return *Ipv4Address::parse(text);
}

LocalInterface pcAt(const char* address, int prefixLength, const char* gateway = "203.0.113.1") {
    return {"lab0", 2, ip(address), maskOfPrefix(prefixLength), ip(gateway)};
}

/// The lab's /24 after a scan of its hosts and a discovery: .20 and .21 answer ARP (.20 heard
/// with its MAC), .40 is a printer, the record keeps .60 for one that is off and .40 for the
/// printer that answers there, .2 is the PC's second address, everything else listed free.
struct ScriptedSite {
    Reservations reservations =
        Reservations::of({reservingRow("QV0060", "02-51-56-00-00-60", "203.0.113.60"),
                          reservingRow("QV0040", "02-51-56-00-00-40", "203.0.113.40")});
    AddressMapInput input;

    ScriptedSite() {
        input.local = pcAt("203.0.113.10", 24);
        input.ownAddresses = {ip("203.0.113.10"), ip("203.0.113.2"), ip("198.51.100.7")};
        input.scanned = ScanTargets::hostsOf(*Subnet::parse("203.0.113.0/24"));
        for (int host = 1; host < 255; ++host)
            if (host != 1 && host != 2 && host != 10 && host != 20 && host != 21 && host != 40)
                input.freeAddresses.push_back(Ipv4Address{{203, 0, 113, static_cast<std::uint8_t>(host)}});
        input.held = {{ip("203.0.113.20"), MacAddress::parse("02-AA-00-00-00-20")},
                      {ip("203.0.113.21"), std::nullopt},
                      {ip("203.0.113.40"), std::nullopt}};
        input.printers = {{"02-51-56-00-00-40", "QV0040", ip("203.0.113.40")}};
        input.reservations = &reservations;
    }
};

struct StateCase {
    const char* address;
    AddressState state;
    const char* mac;  ///< "" when the cell names none
    const char* serial;
    const char* since;
};

class EachState : public ::testing::TestWithParam<StateCase> {};

TEST_P(EachState, IsDecidedOnceAndNamesWho) {
    const ScriptedSite site;
    const std::optional<AddressMap> map = mapAddresses(site.input);
    ASSERT_TRUE(map);
    const AddressCell* cell = map->find(ip(GetParam().address));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->state, GetParam().state);
    EXPECT_EQ(cell->mac ? cell->mac->toString() : "", GetParam().mac);
    EXPECT_EQ(cell->serial, GetParam().serial);
    EXPECT_EQ(cell->since, GetParam().since);
}

INSTANTIATE_TEST_SUITE_P(
    Lab24, EachState,
    ::testing::Values(StateCase{"203.0.113.0", AddressState::NetworkOrBroadcast, "", "", ""},
                      StateCase{"203.0.113.255", AddressState::NetworkOrBroadcast, "", "", ""},
                      StateCase{"203.0.113.10", AddressState::ThisPc, "", "", ""},
                      StateCase{"203.0.113.2", AddressState::ThisPc, "", "", ""},
                      StateCase{"203.0.113.1", AddressState::Gateway, "", "", ""},
                      StateCase{"203.0.113.20", AddressState::Host, "02-AA-00-00-00-20", "", ""},
                      StateCase{"203.0.113.21", AddressState::Host, "", "", ""},
                      // a printer where the record expects it is a printer first
                      StateCase{"203.0.113.40", AddressState::Printer, "02-51-56-00-00-40", "QV0040", ""},
                      // free by ARP, kept by the record: reserved
                      StateCase{"203.0.113.60", AddressState::Reserved, "02-51-56-00-00-60", "QV0060",
                                kReservedSince},
                      StateCase{"203.0.113.77", AddressState::Free, "", "", ""}));

TEST(AddressMap, CountsEveryAddressOfTheSubnetOnce) {
    const ScriptedSite site;
    const AddressMap map = *mapAddresses(site.input);
    EXPECT_EQ(map.subnet.toString(), "203.0.113.0/24");
    ASSERT_EQ(map.cells.size(), 256u);
    EXPECT_EQ(map.cells.front().address, ip("203.0.113.0"));
    EXPECT_EQ(map.cells.back().address, ip("203.0.113.255"));
    std::size_t all = 0;
    for (std::size_t i = 0; i < kAddressStateCount; ++i)
        all += map.count(allAddressStates()[i]);
    EXPECT_EQ(all, 256u);
    EXPECT_EQ(map.count(AddressState::Free), 247u);  // 254 hosts less .1 .2 .10 .20 .21 .40 .60
    EXPECT_EQ(map.find(ip("198.51.100.7")), nullptr);
}

TEST(AddressMap, WithoutAScanTheUnsettledAddressesAreUnknown) {
    ScriptedSite site;
    site.input.scanned.reset();
    site.input.freeAddresses.clear();
    const AddressMap map = *mapAddresses(site.input);
    EXPECT_EQ(map.find(ip("203.0.113.77"))->state, AddressState::Unknown);
    EXPECT_EQ(map.find(ip("203.0.113.40"))->state, AddressState::Printer);
    EXPECT_EQ(map.find(ip("203.0.113.60"))->state, AddressState::Reserved);
    EXPECT_EQ(map.count(AddressState::Unknown), 256u - 2 - 3 - 2);
}

TEST(AddressMap, AddressesOutsideANamedRangeAreSaidSo) {
    ScriptedSite site;
    site.input.scanned = ScanTargets::parse("203.0.113.64-203.0.113.127");
    site.input.freeAddresses = {ip("203.0.113.64"), ip("203.0.113.100")};
    site.input.held.clear();
    const AddressMap map = *mapAddresses(site.input);
    EXPECT_EQ(map.find(ip("203.0.113.63"))->state, AddressState::OutsideRange);
    EXPECT_EQ(map.find(ip("203.0.113.128"))->state, AddressState::OutsideRange);
    EXPECT_EQ(map.find(ip("203.0.113.64"))->state, AddressState::Free);
    EXPECT_EQ(map.find(ip("203.0.113.65"))->state, AddressState::Host);
    EXPECT_EQ(map.find(ip("203.0.113.60"))->state, AddressState::Reserved);  // the record outside too
}

TEST(AddressMap, AReservedPrinterSeenElsewhereHasLeftItsAddress) {
    ScriptedSite site;
    site.input.printers.push_back({"02-51-56-00-00-60", "QV0060", ip("203.0.113.77")});
    const AddressMap map = *mapAddresses(site.input);
    EXPECT_EQ(map.find(ip("203.0.113.77"))->state, AddressState::Printer);
    EXPECT_EQ(map.find(ip("203.0.113.60"))->state, AddressState::Free);
    EXPECT_STREQ(addressStateName(map.find(ip("203.0.113.60"))->state), "free");
}

struct SizeCase {
    const char* address;
    int prefixLength;
    const char* subnet;  ///< "" when there is no map
    std::size_t cells;
};

class Sizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, CoverTheAdapterSubnetUpToA20) {
    AddressMapInput input;
    input.local = pcAt(GetParam().address, GetParam().prefixLength, "0.0.0.0");
    const std::optional<AddressMap> map = mapAddresses(input);
    if (GetParam().cells == 0) {
        EXPECT_FALSE(map);
        return;
    }
    ASSERT_TRUE(map);
    EXPECT_EQ(map->subnet.toString(), GetParam().subnet);
    EXPECT_EQ(map->cells.size(), GetParam().cells);
    EXPECT_EQ(map->cells.front().state, AddressState::NetworkOrBroadcast);
    EXPECT_EQ(map->cells.back().state, AddressState::NetworkOrBroadcast);
    EXPECT_EQ(map->count(AddressState::ThisPc), 1u);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, Sizes,
                         ::testing::Values(SizeCase{"203.0.113.9", 30, "203.0.113.8/30", 4},
                                           SizeCase{"198.18.2.10", 22, "198.18.0.0/22", 1024},
                                           SizeCase{"198.18.2.10", 20, "198.18.0.0/20", 4096},
                                           SizeCase{"198.18.2.10", 16, "198.18.2.0/24", 256},
                                           SizeCase{"203.0.113.9", 31, "", 0},
                                           SizeCase{"203.0.113.9", 32, "", 0}));

TEST(AddressMap, A22ScanReadsAcrossItsFourBlocks) {
    AddressMapInput input;
    input.local = pcAt("198.18.2.10", 22, "198.18.0.1");
    input.scanned = ScanTargets::hostsOf(*Subnet::parse("198.18.0.0/22"));
    input.freeAddresses = {ip("198.18.1.0"), ip("198.18.3.254")};
    input.held = {{ip("198.18.0.255"), MacAddress::parse("02-00-00-00-00-FF")}};
    input.printers = {{"02-51-56-00-01-01", "QV0101", ip("198.18.1.1")}};
    const AddressMap map = *mapAddresses(input);
    EXPECT_EQ(map.find(ip("198.18.1.0"))->state, AddressState::Free);  // a host address inside the /22
    EXPECT_EQ(map.find(ip("198.18.3.254"))->state, AddressState::Free);
    EXPECT_EQ(map.find(ip("198.18.3.255"))->state, AddressState::NetworkOrBroadcast);
    EXPECT_EQ(map.find(ip("198.18.0.255"))->mac->toString(), "02-00-00-00-00-FF");
    EXPECT_EQ(map.find(ip("198.18.1.1"))->serial, "QV0101");
    EXPECT_EQ(map.find(ip("198.18.0.1"))->state, AddressState::Gateway);
    EXPECT_EQ(map.count(AddressState::Host), 1024u - 2 - 2 - 1 - 1 - 1);
}

}  // namespace
}  // namespace quorvex
