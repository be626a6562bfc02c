// ARP for IPv4 over Ethernet (RFC 826): the 28-byte packet after the Ethernet header, as pure
// functions over bytes. No I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "quorvex/ipv4.h"

namespace quorvex::platform::arp {

inline constexpr std::uint16_t kEtherTypeArp = 0x0806;
inline constexpr std::size_t kPacketSize = 28;
/// What goes after the Ethernet header: the packet padded to the smallest Ethernet payload.
inline constexpr std::size_t kPaddedSize = 46;
inline constexpr MacAddress kBroadcastMac{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};

enum class Operation : std::uint16_t { Request = 1, Reply = 2 };

struct Packet {
    Operation operation = Operation::Request;
    MacAddress senderMac;
    Ipv4Address senderAddress;
    MacAddress targetMac;
    Ipv4Address targetAddress;
};

/// Any packet, padded with zeros to kPaddedSize.
std::array<std::uint8_t, kPaddedSize> encode(const Packet& packet);
/// "Who has `target`? Tell `senderAddress`" (a sender address of 0 makes it a probe).
std::array<std::uint8_t, kPaddedSize> encodeRequest(MacAddress senderMac, Ipv4Address senderAddress,
                                                    Ipv4Address target);
/// A request or reply for IPv4 over Ethernet; nullopt for anything else or a short packet.
std::optional<Packet> decode(std::span<const std::uint8_t> bytes);

}  // namespace quorvex::platform::arp
