// The PC's interfaces and routes as the platform reports them (shared by the operations and the
// ARP backends).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"

namespace quorvex::platform {

struct InterfaceAddress {
    std::string name;
    int index = 0;
    bool up = false;
    bool loopback = false;
    Ipv4Address address;
    Ipv4Address mask;
};

/// A default route (destination 0.0.0.0/0) as the system's table lists it; each backend fills
/// the field it knows the interface by.
struct DefaultRoute {
    std::string interfaceName;
    int interfaceIndex = 0;
    Ipv4Address gateway;  ///< 0.0.0.0 for a route without a gateway
    unsigned long metric = 0;
};

/// The route of the lowest metric among those `accept` takes (all, without it); the first of
/// equals wins.
std::optional<DefaultRoute> bestDefaultRoute(const std::vector<DefaultRoute>& routes,
                                             const std::function<bool(const DefaultRoute&)>& accept = {});

/// Every IPv4 address of every interface, in the system's order.
std::vector<InterfaceAddress> listInterfaceAddresses();
/// The first interface that holds `address`, if any (the adapter a socket bound to it uses).
std::optional<InterfaceAddress> interfaceHolding(Ipv4Address address);
/// Just the addresses of listInterfaceAddresses().
std::vector<Ipv4Address> ownAddresses();
/// The gateway of the interface's default route, if it has one.
std::optional<Ipv4Address> defaultGateway(const std::string& interfaceName);
/// The interface that carries the default route (the lowest metric), if any.
std::optional<std::string> defaultRouteInterface();
/// The first IPv4 address the host name resolves to.
std::optional<Ipv4Address> hostNameAddress();
/// The interface's hardware address, if it has one of six bytes.
std::optional<MacAddress> hardwareAddress(const std::string& interfaceName);

/// What the rule that picks the PC's side looks at.
struct InterfaceFacts {
    std::vector<InterfaceAddress> interfaces;
    std::optional<Ipv4Address> hostAddress;
    std::optional<std::string> defaultInterface;
    std::function<std::optional<Ipv4Address>(const std::string&)> gatewayOf;
};

/// The rule that picks the PC's side (pure over the facts; tested on its own).
std::optional<LocalInterface> chooseLocalInterface(const LocalSide& side, const InterfaceFacts& facts);

/// The entries listAdapters() gives for these interfaces (pure; tested on its own).
std::vector<Adapter> adaptersOf(const std::vector<InterfaceAddress>& interfaces);

/// One diagnostic trace line (see trace.cpp for how it is turned on).
void debugTrace(std::string_view line);
/// Opens the trace's file now, if the trace is on; every operation does so before it sends.
void openTrace();

}  // namespace quorvex::platform
