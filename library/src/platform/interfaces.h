// The PC's interfaces and routes as the platform reports them (shared by the operations and the
// ARP backends).
#pragma once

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

/// Every IPv4 address of every interface, in the system's order.
std::vector<InterfaceAddress> listInterfaceAddresses();
/// The gateway of the interface's default route, if it has one.
std::optional<Ipv4Address> defaultGateway(const std::string& interfaceName);
/// The interface that carries the default route (the lowest metric), if any.
std::optional<std::string> defaultRouteInterface();
/// The first IPv4 address the host name resolves to.
std::optional<Ipv4Address> hostNameAddress();
/// The interface's hardware address, if it has one of six bytes.
std::optional<MacAddress> hardwareAddress(const std::string& interfaceName);

/// The rule that picks the PC's side from the values above (pure; tested on its own).
std::optional<LocalInterface> chooseLocalInterface(const LocalSide& side,
                                                   const std::vector<InterfaceAddress>& interfaces,
                                                   std::optional<Ipv4Address> hostAddress,
                                                   std::optional<std::string> defaultInterface);

/// One diagnostic trace line (see trace.cpp for how it is turned on).
void debugTrace(std::string_view line);

}  // namespace quorvex::platform
