// Moves an IPv4 address of an interface of this network namespace, over rtnetlink.
#pragma once

#include <string>

#include "quorvex/ipv4.h"

namespace quorvex::sim {

/// Adds `address`/`prefix` to the interface (without a prefix route: the lab keeps on-link routes
/// of its own). An address the interface already holds counts as added.
bool addInterfaceAddress(int interfaceIndex, Ipv4Address address, int prefix, std::string& error);
/// Removes `address`/`prefix` from the interface.
bool removeInterfaceAddress(int interfaceIndex, Ipv4Address address, int prefix, std::string& error);

}  // namespace quorvex::sim
