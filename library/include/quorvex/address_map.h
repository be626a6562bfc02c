// The map of the PC's subnet: for each of its addresses what a scan, a discovery and the record
// say of it. One model for every face (the command line's free --map, both desktop programs'
// 地址分布图); each face only names the states in its own words and colours.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quorvex/address_rules.h"
#include "quorvex/discovery.h"
#include "quorvex/export.h"
#include "quorvex/free_scan.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/reservations.h"

namespace quorvex {

/// What an address of the map is, in the order that decides when several apply.
enum class AddressState {
    NetworkOrBroadcast,  ///< the subnet's network or broadcast address
    ThisPc,              ///< one of the PC's own addresses
    Gateway,             ///< the adapter's default-route gateway
    Printer,             ///< a printer answered discovery from it
    /// the record keeps it for a printer that answered from nowhere else (as its sightings rule:
    /// one seen elsewhere has left it)
    Reserved,
    OutsideRange,  ///< not among the scanned addresses (a named range)
    Free,          ///< the scan found nobody holding it
    Host,          ///< the scan found it held (an ARP answer, the kernel's table)
    Unknown,       ///< no scan has looked at it yet
};
inline constexpr std::size_t kAddressStateCount = 9;
/// Every state, in the order above (a legend's order).
QUORVEX_CORE_API const AddressState* allAddressStates();
/// The state's name in machine output: "network-or-broadcast", "pc", "gateway", "printer",
/// "reserved", "outside-range", "free", "host", "unknown".
QUORVEX_CORE_API const char* addressStateName(AddressState state);

/// One address of the map and whom it belongs to, where the state names someone.
struct AddressCell {
    Ipv4Address address;
    AddressState state = AddressState::Unknown;
    std::optional<MacAddress> mac;  ///< Host (when the scan heard it), Printer, Reserved
    std::string macText;            ///< Printer: the MAC text as it sent it
    std::string serial;             ///< Printer, Reserved (the printer it is kept for)
    std::string since;              ///< Reserved: the time of the row that gave it (as stored)
};

/// What the map is drawn from. Any part may be missing: no scan leaves the unsettled addresses
/// Unknown, no discovery shows no printers, no reservations keeps nothing.
struct AddressMapInput {
    LocalInterface local;
    std::vector<Ipv4Address> ownAddresses;  ///< every adapter's (the PC's own)
    /// The scanned addresses (ScanPlan::targets); none: no scan ran.
    std::optional<ScanTargets> scanned;
    std::vector<Ipv4Address> freeAddresses;  ///< what the scan listed free
    std::vector<HeldAddress> held;           ///< what the scan heard, with MACs where known
    std::vector<PrinterInfo> printers;       ///< a discovery's
    const Reservations* reservations = nullptr;
};

struct QUORVEX_CORE_API AddressMap {
    /// The addresses mapped: the adapter's subnet from a /30 up to a /20, else the PC's /24 inside
    /// a wider one (what a scan covers).
    Subnet subnet;
    std::vector<AddressCell> cells;  ///< every address of `subnet`, lowest first

    /// The cell of `address`; none outside the subnet.
    const AddressCell* find(Ipv4Address address) const;
    std::size_t count(AddressState state) const;
};

/// The subnet the map of `local` shows; none for an adapter without one (a /31 or /32).
QUORVEX_CORE_API std::optional<Subnet> mappedSubnet(const LocalInterface& local);
/// The map of `input`; none when the adapter has no subnet to map.
QUORVEX_CORE_API std::optional<AddressMap> mapAddresses(const AddressMapInput& input);

}  // namespace quorvex
