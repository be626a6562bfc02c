#include <algorithm>
#include <bit>

#include "platform/interfaces.h"

namespace quorvex::platform {
namespace {

bool usable(const InterfaceAddress& i) {
    return i.up && !i.loopback && !i.address.isZero();
}

}  // namespace

std::optional<DefaultRoute> bestDefaultRoute(const std::vector<DefaultRoute>& routes,
                                             const std::function<bool(const DefaultRoute&)>& accept) {
    std::optional<DefaultRoute> best;
    for (const DefaultRoute& route : routes)
        if ((!accept || accept(route)) && (!best || route.metric < best->metric)) best = route;
    return best;
}

std::optional<InterfaceAddress> interfaceHolding(Ipv4Address address) {
    for (const InterfaceAddress& i : listInterfaceAddresses())
        if (i.address == address) return i;
    return std::nullopt;
}

std::vector<Ipv4Address> ownAddresses() {
    std::vector<Ipv4Address> own;
    for (const InterfaceAddress& i : listInterfaceAddresses())
        own.push_back(i.address);
    return own;
}

std::optional<LocalInterface> chooseLocalInterface(const LocalSide& side, const InterfaceFacts& facts) {
    const std::vector<InterfaceAddress>& interfaces = facts.interfaces;
    const auto pick = [&](auto&& predicate) -> const InterfaceAddress* {
        const auto found = std::find_if(interfaces.begin(), interfaces.end(), predicate);
        return found == interfaces.end() ? nullptr : &*found;
    };
    const bool named = !side.interfaceName.empty();
    const InterfaceAddress* chosen = nullptr;
    if (side.address || named) {
        chosen = pick([&](const InterfaceAddress& i) {
            return i.up && !i.address.isZero() && (!side.address || i.address == *side.address) &&
                   (!named || i.name == side.interfaceName);
        });
    } else {
        if (facts.hostAddress)
            chosen =
                pick([&](const InterfaceAddress& i) { return usable(i) && i.address == *facts.hostAddress; });
        if (!chosen && facts.defaultInterface)
            chosen = pick(
                [&](const InterfaceAddress& i) { return usable(i) && i.name == *facts.defaultInterface; });
        if (!chosen) chosen = pick(usable);
    }
    if (!chosen) return std::nullopt;
    LocalInterface local;
    local.name = chosen->name;
    local.index = chosen->index;
    local.address = chosen->address;
    local.mask = chosen->mask;
    if (facts.gatewayOf) local.gateway = facts.gatewayOf(chosen->name).value_or(Ipv4Address{});
    return local;
}

std::vector<Adapter> adaptersOf(const std::vector<InterfaceAddress>& interfaces) {
    std::vector<Adapter> adapters;
    for (const InterfaceAddress& i : interfaces)
        if (usable(i)) adapters.push_back({i.name, i.address, std::popcount(i.mask.toHostOrder())});
    return adapters;
}

}  // namespace quorvex::platform

namespace quorvex {

std::vector<Adapter> listAdapters() {
    return platform::adaptersOf(platform::listInterfaceAddresses());
}

std::optional<LocalInterface> findLocalInterface(const LocalSide& side) {
    using namespace platform;
    const bool automatic = side.interfaceName.empty() && !side.address;
    InterfaceFacts facts;
    facts.interfaces = listInterfaceAddresses();
    if (automatic) {
        facts.hostAddress = hostNameAddress();
        facts.defaultInterface = defaultRouteInterface();
    }
    facts.gatewayOf = defaultGateway;
    return chooseLocalInterface(side, facts);
}

}  // namespace quorvex
