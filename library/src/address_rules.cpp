#include "quorvex/address_rules.h"

#include <algorithm>
#include <charconv>

namespace quorvex {

namespace {

bool isHostAddress(Ipv4Address address) {
    const std::uint8_t first = address.octets[0];
    return first != 0 && first != 127 && first < 224;
}

std::optional<AddressProblem> hostRules(Ipv4Address address, const Subnet& subnet, bool gateway) {
    if (!isHostAddress(address))
        return AddressProblem{
            gateway ? AddressRule::GatewayNotHost : AddressRule::NotHostAddress, address, subnet, {}};
    if (address == subnet.network || address == subnet.broadcast()) {
        if (gateway) return AddressProblem{AddressRule::GatewayNetworkAddress, address, subnet, {}};
        return AddressProblem{
            address == subnet.network ? AddressRule::NetworkAddress : AddressRule::BroadcastAddress,
            address,
            subnet,
            {}};
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> prefixLengthOf(Ipv4Address mask) {
    const std::uint32_t bits = mask.toHostOrder();
    const std::uint32_t hostBits = ~bits;
    // Contiguous ones: the host part plus one is a power of two (or zero, for all ones).
    if ((hostBits & (hostBits + 1)) != 0) return std::nullopt;
    int length = 0;
    while (length < 32 && (bits & (0x80000000u >> length)))
        ++length;
    return length;
}

Ipv4Address maskOfPrefix(int prefixLength) {
    prefixLength = std::clamp(prefixLength, 0, 32);
    return Ipv4Address::fromHostOrder(prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - prefixLength));
}

std::optional<Subnet> Subnet::of(Ipv4Address address, Ipv4Address mask) {
    const std::optional<int> length = prefixLengthOf(mask);
    if (!length) return std::nullopt;
    return Subnet{Ipv4Address::fromHostOrder(address.toHostOrder() & mask.toHostOrder()), *length};
}

std::optional<Subnet> Subnet::parse(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::optional<Ipv4Address> address = Ipv4Address::parse(text.substr(0, slash));
    const std::string_view digits = text.substr(slash + 1);
    int length = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (!address || digits.empty() || digits.size() > 2 || error != std::errc() ||
        end != digits.data() + digits.size() || length < 0 || length > 32)
        return std::nullopt;
    return of(*address, maskOfPrefix(length));
}

Ipv4Address Subnet::broadcast() const {
    return Ipv4Address::fromHostOrder(network.toHostOrder() | ~mask().toHostOrder());
}

bool Subnet::contains(Ipv4Address address) const {
    return (address.toHostOrder() & mask().toHostOrder()) == network.toHostOrder();
}

std::uint32_t Subnet::hostCount() const {
    if (prefixLength > 30) return 0;
    return (~mask().toHostOrder()) - 1;
}

Ipv4Address Subnet::firstHost() const {
    return Ipv4Address::fromHostOrder(network.toHostOrder() + 1);
}

Ipv4Address Subnet::lastHost() const {
    return Ipv4Address::fromHostOrder(broadcast().toHostOrder() - 1);
}

std::string Subnet::toString() const {
    return network.toString() + "/" + std::to_string(prefixLength);
}

std::string AddressProblem::text() const {
    const std::string address = subject.toString();
    const std::string net = subnet.toString();
    switch (rule) {
        case AddressRule::AdapterLoopback:
            return "the PC's adapter " + adapter + " is a loopback adapter: no printer can be reached on it";
        case AddressRule::AdapterNoMask:
            return "the PC's adapter " + adapter + " reports no subnet mask: give one (--mask)";
        case AddressRule::AdapterNoSubnet:
            return "the PC's adapter " + adapter + " is a /" + std::to_string(subnet.prefixLength) +
                   ": it has no subnet to give addresses in; give a mask and a gateway (--mask, --gateway)";
        case AddressRule::MaskNotContiguous:
            return "subnet mask " + address + " is not contiguous";
        case AddressRule::MaskOutOfRange:
            return "subnet mask " + address + " (/" + std::to_string(subnet.prefixLength) +
                   ") is outside /8 to /30";
        case AddressRule::NotHostAddress:
            return address + " is not a host address";
        case AddressRule::NetworkAddress:
            return address + " is the network address of " + net;
        case AddressRule::BroadcastAddress:
            return address + " is the broadcast address of " + net;
        case AddressRule::NoGateway:
            return "no gateway known (the PC has no default route): give one (--gateway)";
        case AddressRule::GatewayNotHost:
            return "gateway " + address + " is not a host address";
        case AddressRule::GatewayIsAddress:
            return "gateway " + address + " is the address itself";
        case AddressRule::GatewayOutsideSubnet:
            return "gateway " + address + " is outside " + net;
        case AddressRule::GatewayNetworkAddress:
            return "gateway " + address + " is the network or broadcast address of " + net;
        case AddressRule::OutsideAdapterSubnet:
            return address + " is outside the PC's network " + net +
                   " (the mask and gateway are the adapter's; give --mask and --gateway for another)";
        case AddressRule::AdapterGateway:
            return address + " is the PC's gateway";
        case AddressRule::PcOwnAddress:
            return address + " is this PC's own address";
    }
    return address + " breaks an address rule";
}

std::optional<AddressProblem> adapterProblem(bool lendsMask, bool lendsGateway, const LocalInterface& local) {
    const auto problem = [&](AddressRule rule, Subnet subnet = {}) {
        return AddressProblem{rule, local.address, subnet, local.name};
    };
    // Whatever the plan brings, requests sent on a loopback adapter reach no printer.
    if (local.address.octets[0] == 127) return problem(AddressRule::AdapterLoopback);
    if (lendsMask) {
        const std::optional<Subnet> adapterNet =
            local.mask.isZero() ? std::nullopt : Subnet::of(local.address, local.mask);
        if (!adapterNet) return problem(AddressRule::AdapterNoMask);
        if (adapterNet->prefixLength > 30) return problem(AddressRule::AdapterNoSubnet, *adapterNet);
    }
    if (lendsGateway && local.gateway.isZero()) return problem(AddressRule::NoGateway);
    return std::nullopt;
}

PlanCheck checkAddressPlan(const AddressPlan& plan, const LocalInterface& local,
                           std::span<const Ipv4Address> ownAddresses) {
    PlanCheck check;
    const auto refuse = [&](AddressRule rule, Ipv4Address subject, Subnet subnet) {
        check.problem = AddressProblem{rule, subject, subnet, local.name};
        return check;
    };
    if (auto problem = adapterProblem(!plan.mask, !plan.gateway, local)) {
        check.problem = problem;
        return check;
    }
    const std::optional<Subnet> adapterNet =
        local.mask.isZero() ? std::nullopt : Subnet::of(local.address, local.mask);

    const Ipv4Address mask = plan.mask.value_or(local.mask);
    const std::optional<Subnet> subnet = Subnet::of(plan.address, mask);
    if (!subnet) return refuse(AddressRule::MaskNotContiguous, mask, {});
    if (subnet->prefixLength < 8 || subnet->prefixLength > 30)
        return refuse(AddressRule::MaskOutOfRange, mask, *subnet);
    if (auto problem = hostRules(plan.address, *subnet, false)) {
        check.problem = problem;
        return check;
    }

    if (!plan.mask && adapterNet && !adapterNet->contains(plan.address))
        return refuse(AddressRule::OutsideAdapterSubnet, plan.address, *adapterNet);

    // Before the gateway rules: whatever gateway goes with it, the PC's gateway is never handed out.
    if (!local.gateway.isZero() && plan.address == local.gateway)
        return refuse(AddressRule::AdapterGateway, plan.address, *subnet);

    const Ipv4Address gateway = plan.gateway.value_or(local.gateway);
    if (gateway.isZero()) return refuse(AddressRule::GatewayNotHost, gateway, *subnet);
    if (gateway == plan.address) return refuse(AddressRule::GatewayIsAddress, gateway, *subnet);
    if (!subnet->contains(gateway)) return refuse(AddressRule::GatewayOutsideSubnet, gateway, *subnet);
    if (auto problem = hostRules(gateway, *subnet, true)) {
        check.problem = problem;
        return check;
    }

    const bool own = plan.address == local.address ||
                     std::find(ownAddresses.begin(), ownAddresses.end(), plan.address) != ownAddresses.end();
    if (own) return refuse(AddressRule::PcOwnAddress, plan.address, *subnet);

    check.plan = {plan.address, mask, gateway};
    return check;
}

std::vector<Ipv4Address> pcOwnAddresses() {
    std::vector<Ipv4Address> own;
    for (const Adapter& adapter : listAdapters())
        own.push_back(adapter.address);
    return own;
}

std::string MacProblem::text() const {
    switch (rule) {
        case MacRule::Unreadable:
            break;
        case MacRule::Group:
            return "MAC " + mac.toString() + " is a group address, not one printer's";
        case MacRule::Zero:
            return "MAC " + mac.toString() + " is no printer's";
    }
    return "the MAC text cannot be read";
}

std::optional<MacProblem> printerMacProblem(const MacAddress& mac) {
    if (mac.bytes[0] & 0x01) return MacProblem{MacRule::Group, mac};
    if (mac == MacAddress{}) return MacProblem{MacRule::Zero, mac};
    return std::nullopt;
}

MacCheck checkPrinterMac(std::string_view text) {
    const std::optional<MacAddress> mac = MacAddress::parse(text);
    if (!mac) return {{}, MacProblem{MacRule::Unreadable, {}}};
    return {*mac, printerMacProblem(*mac)};
}

}  // namespace quorvex
