// The rules an address plan must pass before a printer is sent anywhere: the subnet an address
// and mask describe, and whether address, mask and gateway agree with each other and with the
// PC's adapter. One check for every face (command line, desktop pages, later commands).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"

namespace quorvex {

/// Leading one bits of a contiguous mask (0..32); none when the ones are not contiguous.
QUORVEX_CORE_API std::optional<int> prefixLengthOf(Ipv4Address mask);
/// The mask of `prefixLength` leading one bits (clamped to 0..32).
QUORVEX_CORE_API Ipv4Address maskOfPrefix(int prefixLength);

/// An IPv4 network: its first address and prefix length.
struct QUORVEX_CORE_API Subnet {
    Ipv4Address network;
    int prefixLength = 0;

    /// The network that `address` lies in under `mask`; none for a non-contiguous mask.
    static std::optional<Subnet> of(Ipv4Address address, Ipv4Address mask);
    /// "198.18.0.0/22"; the address is taken to its network. None for any other text.
    static std::optional<Subnet> parse(std::string_view text);

    Ipv4Address mask() const { return maskOfPrefix(prefixLength); }
    Ipv4Address broadcast() const;
    bool contains(Ipv4Address address) const;
    /// Addresses a host may take: all but the network and broadcast address; none below /31.
    std::uint32_t hostCount() const;
    /// First and last host address (meaningful while hostCount() > 0).
    Ipv4Address firstHost() const;
    Ipv4Address lastHost() const;
    /// "203.0.113.0/25"
    std::string toString() const;

    friend constexpr bool operator==(const Subnet&, const Subnet&) = default;
};

/// Which rule a plan breaks. A face names it in its own words (AddressProblem::text is English).
enum class AddressRule {
    AdapterLoopback,        ///< the PC's side is a loopback adapter: no printer is on it
    AdapterNoMask,          ///< the adapter reports no usable mask, and none was given
    AdapterNoSubnet,        ///< the adapter is a /31 or /32: it has no subnet to hand out from
    MaskNotContiguous,      ///< the mask's one bits are not contiguous
    MaskOutOfRange,         ///< the mask is shorter than /8 or longer than /30
    NotHostAddress,         ///< 0.x, 127.x, multicast or reserved
    NetworkAddress,         ///< the network address of address/mask
    BroadcastAddress,       ///< the broadcast address of address/mask
    NoGateway,              ///< none given and the PC has no default route
    GatewayNotHost,         ///< the gateway is 0.x, 127.x, multicast or reserved
    GatewayIsAddress,       ///< the gateway is the address itself
    GatewayOutsideSubnet,   ///< the gateway lies outside address/mask
    GatewayNetworkAddress,  ///< the gateway is the network or broadcast address of address/mask
    OutsideAdapterSubnet,   ///< mask and gateway come from the adapter, the address lies outside it
    AdapterGateway,         ///< the address is the PC's gateway (whether or not it answers ARP)
    PcOwnAddress,           ///< the address is one of this PC's own
};

struct QUORVEX_CORE_API AddressProblem {
    AddressRule rule{};
    Ipv4Address subject;  ///< the address or gateway the rule is about
    Subnet subnet;        ///< the subnet the rule measured against, where one applies
    std::string adapter;  ///< the adapter's name, for the adapter rules

    /// "gateway 203.0.113.1 is outside 203.0.113.128/25"
    std::string text() const;
};

/// What is to be sent: an address, and a mask and gateway each given or taken from the adapter.
struct AddressPlan {
    Ipv4Address address;
    std::optional<Ipv4Address> mask;
    std::optional<Ipv4Address> gateway;
};

/// A plan that passed: the address with the mask and gateway the request is to carry.
struct CheckedPlan {
    Ipv4Address address;
    Ipv4Address mask;
    Ipv4Address gateway;
};

struct PlanCheck {
    std::optional<AddressProblem> problem;  ///< none: `plan` may be sent
    CheckedPlan plan;
};

/// What the adapter `local` cannot do for a plan that leaves it the mask (`lendsMask`) or the
/// gateway (`lendsGateway`): a loopback adapter reaches no printer at all; one without a mask,
/// or a /31 or /32, has no subnet to lend; one without a default route has no gateway. None: it
/// can serve such plans (each plan still needs its own check).
QUORVEX_CORE_API std::optional<AddressProblem> adapterProblem(bool lendsMask, bool lendsGateway,
                                                              const LocalInterface& local);

/// Checks one plan against the PC's adapter `local` and the PC's own addresses (every adapter's):
///   the mask (given, else the adapter's) is contiguous and /8../30; the address is a host address
///   and neither the network nor the broadcast address of address/mask; the gateway (given, else
///   the adapter's default route; none is refused, never 0.0.0.0) lies inside address/mask, is a
///   host address of it and is not the address; when the mask comes from the adapter the address
///   lies inside the adapter's subnet; the address is never the adapter's gateway nor one of the
///   PC's addresses. What the adapter cannot lend is adapterProblem's.
QUORVEX_CORE_API PlanCheck checkAddressPlan(const AddressPlan& plan, const LocalInterface& local,
                                            std::span<const Ipv4Address> ownAddresses);

/// The IPv4 addresses of this PC's up, non-loopback adapters (the `ownAddresses` of a check).
QUORVEX_CORE_API std::vector<Ipv4Address> pcOwnAddresses();

/// Why a target's MAC names no single printer. A face names it in its own words.
enum class MacRule {
    Unreadable,  ///< not six hexadecimal pairs joined by "-" or ":", nor twelve digits
    Group,       ///< a group (multicast) address, the broadcast address among them
    Zero,        ///< all zeros
};

struct QUORVEX_CORE_API MacProblem {
    MacRule rule{};
    MacAddress mac;  ///< the MAC read (Group, Zero)

    /// "MAC FF-FF-FF-FF-FF-FF is a group address, not one printer's"
    std::string text() const;
};

/// A target's MAC read by the one check every face and command uses: `mac` is its one canonical
/// form, valid when there is no `problem`.
struct MacCheck {
    MacAddress mac;
    std::optional<MacProblem> problem;
};

/// Reads `text` (six pairs joined by "-" or ":", either case, or twelve digits) and checks that
/// it names one printer: unicast and not all zeros. Two spellings of one MAC give the same `mac`.
QUORVEX_CORE_API MacCheck checkPrinterMac(std::string_view text);
/// Why `mac` cannot name one printer (a group or broadcast address, all zeros); none when it can.
QUORVEX_CORE_API std::optional<MacProblem> printerMacProblem(const MacAddress& mac);

}  // namespace quorvex
