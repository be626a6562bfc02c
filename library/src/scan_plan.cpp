// A scan's plan: the addresses it covers (the adapter's subnet, the PC's /24 inside a wider one,
// or a named range of the subnet), and why it covers none.
#include "quorvex/free_scan.h"

#include <algorithm>
#include <optional>

#include "scan_plan.h"

namespace quorvex {

Subnet adapterSubnet(const LocalInterface& local) {
    if (!local.mask.isZero())
        if (const std::optional<Subnet> subnet = Subnet::of(local.address, local.mask)) return *subnet;
    return *Subnet::of(local.address, maskOfPrefix(24));
}

ScanTargets ScanTargets::hostsOf(const Subnet& subnet) {
    if (subnet.hostCount() == 0) return {subnet.network, subnet.broadcast(), subnet};
    return {subnet.firstHost(), subnet.lastHost(), subnet};
}

std::optional<ScanTargets> ScanTargets::parse(std::string_view text) {
    if (text.find('/') != std::string_view::npos) {
        const std::optional<Subnet> subnet = Subnet::parse(text);
        if (!subnet) return std::nullopt;
        return hostsOf(*subnet);
    }
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::optional<Ipv4Address> first = Ipv4Address::parse(text.substr(0, dash));
    const std::optional<Ipv4Address> last = Ipv4Address::parse(text.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    return ScanTargets{*first, *last, std::nullopt};
}

std::string ScanTargets::toString() const {
    if (subnet) return subnet->toString();
    return first.toString() + "-" + last.toString();
}

std::string ScanTargets::describe() const {
    const std::uint32_t n = count();
    return toString() + ", " + std::to_string(n) + (n == 1 ? " host" : " hosts");
}

ScanPlan planFreeScan(const LocalInterface& local, const std::optional<ScanTargets>& range) {
    ScanPlan plan;
    plan.subnet = adapterSubnet(local);
    const Subnet& subnet = plan.subnet;
    if (subnet.hostCount() == 0) {
        plan.problem = ScanProblem::AdapterNoSubnet;
        return plan;
    }
    if (range) {
        plan.targets = *range;
        if (!subnet.contains(range->first) || !subnet.contains(range->last)) {
            plan.problem = ScanProblem::RangeOutsideSubnet;
            return plan;
        }
        ScanTargets& targets = plan.targets;
        const bool clipped = targets.first < subnet.firstHost() || targets.last > subnet.lastHost();
        targets.first = std::max(targets.first, subnet.firstHost());
        targets.last = std::min(targets.last, subnet.lastHost());
        if (targets.last < targets.first) {
            plan.problem = ScanProblem::RangeHasNoHosts;
        } else if (targets.count() > kMaxScanAddresses) {
            plan.problem = ScanProblem::RangeTooLarge;
        } else if (clipped) {
            targets.subnet.reset();  // no longer the hosts of the subnet named: name the range
        }
        return plan;
    }
    if (subnet.hostCount() <= kMaxScanAddresses) {
        plan.targets = ScanTargets::hostsOf(subnet);
    } else {
        plan.targets = ScanTargets::hostsOf(*Subnet::of(local.address, maskOfPrefix(24)));
    }
    return plan;
}

std::string ScanPlan::problemText() const {
    switch (problem.value_or(ScanProblem::AdapterNoSubnet)) {
        case ScanProblem::AdapterNoSubnet:
            return "the PC's adapter is a /" + std::to_string(subnet.prefixLength) +
                   ": it has no subnet of other hosts to scan";
        case ScanProblem::RangeOutsideSubnet:
            return "the range " + targets.toString() + " is not inside the PC's subnet " + subnet.toString();
        case ScanProblem::RangeTooLarge:
            return "the range " + targets.toString() + " holds " + std::to_string(targets.count()) +
                   " addresses; one scan covers at most " + std::to_string(kMaxScanAddresses);
        case ScanProblem::RangeHasNoHosts:
            return "the range " + targets.toString() + " holds no host address of " + subnet.toString();
    }
    return {};
}

}  // namespace quorvex
