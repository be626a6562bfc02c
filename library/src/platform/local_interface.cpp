#include <algorithm>

#include "platform/interfaces.h"

namespace quorvex::platform {
namespace {

bool usable(const InterfaceAddress& i) { return i.up && !i.loopback && !i.address.isZero(); }

}  // namespace

std::optional<LocalInterface> chooseLocalInterface(const LocalSide& side,
                                                   const std::vector<InterfaceAddress>& interfaces,
                                                   std::optional<Ipv4Address> hostAddress,
                                                   std::optional<std::string> defaultInterface) {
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
        if (hostAddress)
            chosen = pick([&](const InterfaceAddress& i) { return usable(i) && i.address == *hostAddress; });
        if (!chosen && defaultInterface)
            chosen = pick([&](const InterfaceAddress& i) { return usable(i) && i.name == *defaultInterface; });
        if (!chosen) chosen = pick(usable);
    }
    if (!chosen) return std::nullopt;
    LocalInterface local;
    local.name = chosen->name;
    local.index = chosen->index;
    local.address = chosen->address;
    local.mask = chosen->mask;
    local.gateway = defaultGateway(chosen->name).value_or(Ipv4Address{});
    return local;
}

}  // namespace quorvex::platform

namespace quorvex {

std::optional<LocalInterface> findLocalInterface(const LocalSide& side) {
    using namespace platform;
    const bool automatic = side.interfaceName.empty() && !side.address;
    return chooseLocalInterface(side, listInterfaceAddresses(), automatic ? hostNameAddress() : std::nullopt,
                                automatic ? defaultRouteInterface() : std::nullopt);
}

}  // namespace quorvex
