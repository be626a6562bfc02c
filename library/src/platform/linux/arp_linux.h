// The two ARP backends of Linux, for the service that picks one at run time.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/arp.h"

namespace quorvex::platform {

/// Raw ARP on a packet socket of the interface, paced on `clock`; null without CAP_NET_RAW or a
/// hardware address.
std::unique_ptr<ArpSession> openRawArpSession(const LocalInterface& local, Clock& clock);
/// The kernel's neighbour resolution, read over rtnetlink, paced on `clock`; needs no privilege.
std::unique_ptr<ArpSession> openNeighbourArpSession(const LocalInterface& local, Clock& clock);
/// The neighbour table's reachable and permanent IPv4 entries of the interface.
std::vector<Ipv4Address> reachableNeighbourAddresses(int interfaceIndex);
/// The hardware address of the table's entry for `address`, when it has one.
std::optional<MacAddress> neighbourHardwareAddress(int interfaceIndex, Ipv4Address address);

}  // namespace quorvex::platform
