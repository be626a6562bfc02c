// What the free-address scan tests share: host numbers of a result, the addresses of a span, a
// scripted adapter, and the fixtures of the core scan and of scans over a chosen subnet.
#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "fake_network.h"
#include "platform/interfaces.h"
#include "quorvex/free_scan.h"
#include "scripted_arp.h"

namespace quorvex::testing {

inline std::vector<int> hostNumbers(const std::vector<Ipv4Address>& addresses) {
    std::vector<int> numbers;
    for (const Ipv4Address& a : addresses)
        numbers.push_back(a.octets[3]);
    return numbers;
}

/// Host numbers 1..254 less the given ones, ascending.
inline std::vector<int> allBut(const std::set<int>& excluded) {
    std::vector<int> numbers;
    for (int n = 1; n <= 254; ++n)
        if (!excluded.count(n)) numbers.push_back(n);
    return numbers;
}

inline std::vector<int> sorted(std::vector<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

class FreeScan : public ScriptedArpTest {};

inline Ipv4Address ip(const char* text) {
    return *Ipv4Address::parse(text);
}

inline LocalInterface adapter(const char* address, int prefixLength, const char* gateway) {
    return {"eth0", 2, ip(address), maskOfPrefix(prefixLength), ip(gateway)};
}

/// The addresses from `first` to `last` less the given ones, ascending.
inline std::vector<Ipv4Address> span(const char* first, const char* last, const std::set<Ipv4Address>& less) {
    std::vector<Ipv4Address> out;
    for (std::uint32_t a = ip(first).toHostOrder(); a <= ip(last).toHostOrder(); ++a)
        if (!less.count(Ipv4Address::fromHostOrder(a))) out.push_back(Ipv4Address::fromHostOrder(a));
    return out;
}

inline std::vector<Ipv4Address> sortedAddresses(std::vector<Ipv4Address> addresses) {
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

/// Scans over a scripted adapter: net.state.local and the PC's own address are the case's.
class SubnetScan : public FreeScan {
  protected:
    FreeScanResult scanOn(const LocalInterface& local, std::optional<ScanTargets> range = {}, int rate = 0) {
        net.state.local = local;
        arp.own = {local.address};
        FreeScanOptions options;
        options.range = range;
        if (rate > 0) options.frameRate = rate;
        return scanFreeAddresses(options);
    }
};

}  // namespace quorvex::testing
