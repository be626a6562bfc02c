// Which of this PC's adapters faces the printers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorvex/export.h"
#include "quorvex/ipv4.h"

namespace quorvex {

/// The caller's choice of the PC's side. Both empty: the library's own rule (the host name's
/// address when an up interface holds it, else the default-route interface, else the first up,
/// non-loopback interface with an IPv4 address).
struct LocalSide {
    std::string interfaceName;
    std::optional<Ipv4Address> address;
};

/// The adapter that holds the PC's address, as the operations use it.
struct LocalInterface {
    std::string name;
    int index = 0;
    Ipv4Address address;
    Ipv4Address mask;     ///< 0.0.0.0 when the adapter reports none
    Ipv4Address gateway;  ///< the interface's default-route gateway; 0.0.0.0 when it has none
};

/// Resolves the choice against the interfaces of the running system (its network namespace).
QUORVEX_CORE_API std::optional<LocalInterface> findLocalInterface(const LocalSide& side);

/// One IPv4 address of one of the PC's adapters, as a chooser lists it.
struct Adapter {
    std::string name;
    Ipv4Address address;
    int prefixLength = 0;  ///< leading one bits of the mask
};

/// The addresses of the running system's adapters that are up and not loopback, one entry per
/// address, in the system's order. Each one named as a LocalSide (name and address) is found.
QUORVEX_CORE_API std::vector<Adapter> listAdapters();

}  // namespace quorvex
