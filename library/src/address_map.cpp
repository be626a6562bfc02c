// The map of the PC's subnet: each address's state decided once, in the order of AddressState.
#include "quorvex/address_map.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace quorvex {

namespace {

constexpr std::array<AddressState, kAddressStateCount> kAllStates = {
    AddressState::NetworkOrBroadcast,
    AddressState::ThisPc,
    AddressState::Gateway,
    AddressState::Printer,
    AddressState::Reserved,
    AddressState::OutsideRange,
    AddressState::Free,
    AddressState::Host,
    AddressState::Unknown,
};

/// What the scan, the discovery and the record say, keyed by address.
struct Sayings {
    std::set<Ipv4Address> own;
    std::set<Ipv4Address> free;
    std::map<Ipv4Address, std::optional<MacAddress>> held;
    std::map<Ipv4Address, const PrinterInfo*> printers;       ///< the first to answer from each
    std::set<std::pair<MacAddress, Ipv4Address>> printersAt;  ///< every readable MAC where it answered
};

/// The reservation is kept while its printer answered from nowhere but it (or not at all).
bool stillKept(const Reservation& reservation, const Sayings& sayings) {
    const auto first = sayings.printersAt.lower_bound({reservation.mac, Ipv4Address{}});
    if (first == sayings.printersAt.end() || first->first != reservation.mac) return true;
    for (auto at = first; at != sayings.printersAt.end() && at->first == reservation.mac; ++at)
        if (at->second == reservation.address) return true;
    return false;
}

Sayings sayingsOf(const AddressMapInput& input) {
    Sayings sayings;
    sayings.own.insert(input.ownAddresses.begin(), input.ownAddresses.end());
    sayings.own.insert(input.local.address);
    sayings.free.insert(input.freeAddresses.begin(), input.freeAddresses.end());
    for (const HeldAddress& held : input.held)
        sayings.held.emplace(held.address, held.mac);
    for (const PrinterInfo& printer : input.printers) {
        sayings.printers.emplace(printer.address, &printer);
        if (const std::optional<MacAddress> mac = MacAddress::parse(printer.mac))
            sayings.printersAt.emplace(*mac, printer.address);
    }
    return sayings;
}

/// What the scan says of `address` inside the scanned addresses.
void scanState(const AddressMapInput& input, const Sayings& sayings, AddressCell& cell) {
    if (!input.scanned) return;  // Unknown
    if (!input.scanned->contains(cell.address)) {
        cell.state = AddressState::OutsideRange;
    } else if (sayings.free.count(cell.address) > 0) {
        cell.state = AddressState::Free;
    } else {
        cell.state = AddressState::Host;
        if (const auto held = sayings.held.find(cell.address); held != sayings.held.end())
            cell.mac = held->second;
    }
}

AddressCell cellOf(Ipv4Address address, const Subnet& subnet, const AddressMapInput& input,
                   const Sayings& sayings) {
    AddressCell cell{address, AddressState::Unknown, std::nullopt, {}, {}, {}};
    if (subnet.hostCount() > 0 && (address == subnet.network || address == subnet.broadcast())) {
        cell.state = AddressState::NetworkOrBroadcast;
        return cell;
    }
    if (sayings.own.count(address) > 0) {
        cell.state = AddressState::ThisPc;
        return cell;
    }
    if (!input.local.gateway.isZero() && address == input.local.gateway) {
        cell.state = AddressState::Gateway;
        return cell;
    }
    if (const auto printer = sayings.printers.find(address); printer != sayings.printers.end()) {
        cell.state = AddressState::Printer;
        cell.macText = printer->second->mac;
        cell.mac = MacAddress::parse(printer->second->mac);
        cell.serial = printer->second->serial;
        return cell;
    }
    const Reservation* kept = input.reservations ? input.reservations->find(address) : nullptr;
    if (kept && stillKept(*kept, sayings)) {
        cell.state = AddressState::Reserved;
        cell.mac = kept->mac;
        cell.macText = kept->mac.toString();
        cell.serial = kept->serial;
        cell.since = kept->since;
        return cell;
    }
    scanState(input, sayings, cell);
    return cell;
}

}  // namespace

const AddressState* allAddressStates() {
    return kAllStates.data();
}

const char* addressStateName(AddressState state) {
    switch (state) {
        case AddressState::NetworkOrBroadcast:
            return "network-or-broadcast";
        case AddressState::ThisPc:
            return "pc";
        case AddressState::Gateway:
            return "gateway";
        case AddressState::Printer:
            return "printer";
        case AddressState::Reserved:
            return "reserved";
        case AddressState::OutsideRange:
            return "outside-range";
        case AddressState::Free:
            return "free";
        case AddressState::Host:
            return "host";
        case AddressState::Unknown:
            return "unknown";
    }
    return "unknown";
}

const AddressCell* AddressMap::find(Ipv4Address address) const {
    if (!subnet.contains(address) || cells.empty()) return nullptr;
    const std::uint32_t index = address.toHostOrder() - subnet.network.toHostOrder();
    return index < cells.size() ? &cells[index] : nullptr;
}

std::size_t AddressMap::count(AddressState state) const {
    return static_cast<std::size_t>(std::count_if(
        cells.begin(), cells.end(), [state](const AddressCell& cell) { return cell.state == state; }));
}

std::optional<Subnet> mappedSubnet(const LocalInterface& local) {
    const ScanPlan plan = planFreeScan(local, std::nullopt);
    if (plan.problem || !plan.targets.subnet) return std::nullopt;
    return plan.targets.subnet;
}

std::optional<AddressMap> mapAddresses(const AddressMapInput& input) {
    const std::optional<Subnet> subnet = mappedSubnet(input.local);
    if (!subnet) return std::nullopt;
    const Sayings sayings = sayingsOf(input);
    AddressMap map;
    map.subnet = *subnet;
    const std::uint32_t first = subnet->network.toHostOrder();
    const std::uint32_t last = subnet->broadcast().toHostOrder();
    map.cells.reserve(last - first + 1);
    for (std::uint32_t a = first;; ++a) {
        map.cells.push_back(cellOf(Ipv4Address::fromHostOrder(a), *subnet, input, sayings));
        if (a == last) break;
    }
    return map;
}

}  // namespace quorvex
