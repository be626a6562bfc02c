// The rule that picks the PC's side among its interfaces.
#include <gtest/gtest.h>

#include "platform/interfaces.h"

namespace quorvex::platform {
namespace {

InterfaceAddress iface(std::string name, Ipv4Address address, bool up = true, bool loopback = false) {
    return {std::move(name), 0, up, loopback, address, Ipv4Address{{255, 255, 255, 0}}};
}

constexpr Ipv4Address kLoop{{127, 0, 0, 1}};
constexpr Ipv4Address kLan{{203, 0, 113, 10}};
constexpr Ipv4Address kOther{{198, 51, 100, 5}};

struct Case {
    const char* name;
    LocalSide side;
    std::optional<Ipv4Address> host;
    std::optional<std::string> defaultInterface;
    std::optional<std::string> expected;
};

TEST(ChooseLocalInterface, Table) {
    const std::vector<InterfaceAddress> interfaces = {iface("lo", kLoop, true, true),
                                                      iface("down0", {{192, 0, 2, 9}}, false),
                                                      iface("wlan0", kOther), iface("eth0", kLan)};
    const std::vector<Case> cases = {
        {"host name resolves to loopback", {}, kLoop, "eth0", "eth0"},
        {"host name held by an up interface", {}, kOther, "eth0", "wlan0"},
        {"host name held by a down interface", {}, Ipv4Address{{192, 0, 2, 9}}, "eth0", "eth0"},
        {"host name not resolved, no default route", {}, std::nullopt, std::nullopt, "wlan0"},
        {"chosen by address", {"", kLan}, kOther, "wlan0", "eth0"},
        {"chosen by interface", {"wlan0", {}}, kLan, "eth0", "wlan0"},
        {"address not held", {"", Ipv4Address{{203, 0, 113, 99}}}, std::nullopt, "eth0", std::nullopt},
        {"interface and address disagree", {"wlan0", kLan}, std::nullopt, std::nullopt, std::nullopt},
        {"interface down", {"down0", {}}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        InterfaceFacts facts{interfaces, c.host, c.defaultInterface, nullptr};
        const std::optional<LocalInterface> chosen = chooseLocalInterface(c.side, facts);
        ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << c.name;
        if (chosen) {
            EXPECT_EQ(chosen->name, *c.expected) << c.name;
        }
    }
}

TEST(ChooseLocalInterface, OnlyLoopbackMeansNoAddress) {
    InterfaceFacts facts{{iface("lo", kLoop, true, true)}, kLoop, std::nullopt, nullptr};
    EXPECT_FALSE(chooseLocalInterface({}, facts));
}

TEST(ChooseLocalInterface, MaskAndGatewayComeFromTheChosenInterface) {
    InterfaceFacts facts{{iface("wlan0", kOther), iface("eth0", kLan)},
                         kLan,
                         "wlan0",
                         [](const std::string& name) -> std::optional<Ipv4Address> {
                             if (name == "wlan0") return Ipv4Address{{198, 51, 100, 1}};
                             return std::nullopt;
                         }};
    const std::optional<LocalInterface> chosen = chooseLocalInterface({}, facts);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "eth0");
    EXPECT_EQ(chosen->mask, (Ipv4Address{{255, 255, 255, 0}}));
    EXPECT_EQ(chosen->gateway, Ipv4Address{}) << "eth0 has no default route of its own";
}

TEST(BestDefaultRoute, LowestMetricAmongTheAcceptedFirstOfEquals) {
    const auto route = [](std::string name, std::uint8_t gatewayHost, unsigned long metric) {
        // gateway host 0: a route without a gateway
        const Ipv4Address gateway = gatewayHost ? Ipv4Address{{203, 0, 113, gatewayHost}} : Ipv4Address{};
        return DefaultRoute{std::move(name), 0, gateway, metric};
    };
    const std::vector<DefaultRoute> routes = {route("wlan0", 1, 600), route("eth0", 0, 100),
                                              route("eth0", 254, 200), route("eth1", 2, 100)};
    const auto withGateway = [](const DefaultRoute& r) { return !r.gateway.isZero(); };
    EXPECT_EQ(bestDefaultRoute(routes)->interfaceName, "eth0");
    EXPECT_EQ(bestDefaultRoute(routes, withGateway)->interfaceName, "eth1");
    EXPECT_EQ(
        bestDefaultRoute(
            routes, [](const DefaultRoute& r) { return r.interfaceName == "eth0" && !r.gateway.isZero(); })
            ->gateway,
        (Ipv4Address{{203, 0, 113, 254}}));
    EXPECT_FALSE(bestDefaultRoute({}));
    EXPECT_FALSE(bestDefaultRoute(routes, [](const DefaultRoute&) { return false; }));
}

TEST(AdaptersOf, UpNonLoopbackAddressesWithTheirPrefixAndEachOneCanBeChosen) {
    InterfaceAddress wide = iface("eth1", {{198, 51, 100, 10}});
    wide.mask = Ipv4Address{{255, 255, 0, 0}};
    const std::vector<InterfaceAddress> interfaces = {
        iface("lo", kLoop, true, true),
        iface("down0", {{192, 0, 2, 9}}, false),
        iface("eth0", kLan),
        wide,
        iface("eth0", {{203, 0, 113, 11}}),  // a second address of eth0
        iface("unnumbered", Ipv4Address{})};
    const std::vector<Adapter> adapters = adaptersOf(interfaces);
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].name, "eth0");
    EXPECT_EQ(adapters[0].address, kLan);
    EXPECT_EQ(adapters[0].prefixLength, 24);
    EXPECT_EQ(adapters[1].name, "eth1");
    EXPECT_EQ(adapters[1].prefixLength, 16);
    EXPECT_EQ(adapters[2].address, (Ipv4Address{{203, 0, 113, 11}}));

    // what a chooser offers is what the rule then picks, whatever the automatic choice would be
    const InterfaceFacts facts{interfaces, kLan, "eth0", nullptr};
    for (const Adapter& adapter : adapters) {
        const std::optional<LocalInterface> chosen =
            chooseLocalInterface(LocalSide{adapter.name, adapter.address}, facts);
        ASSERT_TRUE(chosen) << adapter.name;
        EXPECT_EQ(chosen->name, adapter.name);
        EXPECT_EQ(chosen->address, adapter.address);
    }
}

}  // namespace
}  // namespace quorvex::platform
