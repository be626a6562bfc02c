#include "platform/arp_frame.h"

#include <algorithm>

namespace quorvex::platform::arp {
namespace {

constexpr std::uint16_t kHardwareEthernet = 1;
constexpr std::uint16_t kProtocolIpv4 = 0x0800;

std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

std::array<std::uint8_t, kPaddedSize> encode(const Packet& packet) {
    std::array<std::uint8_t, kPaddedSize> out{};
    const std::uint8_t header[8] = {0,
                                    kHardwareEthernet,
                                    kProtocolIpv4 >> 8,
                                    kProtocolIpv4 & 0xff,
                                    6,
                                    4,
                                    0,
                                    static_cast<std::uint8_t>(packet.operation)};
    auto at = std::copy(std::begin(header), std::end(header), out.begin());
    at = std::copy(packet.senderMac.bytes.begin(), packet.senderMac.bytes.end(), at);
    at = std::copy(packet.senderAddress.octets.begin(), packet.senderAddress.octets.end(), at);
    at = std::copy(packet.targetMac.bytes.begin(), packet.targetMac.bytes.end(), at);
    std::copy(packet.targetAddress.octets.begin(), packet.targetAddress.octets.end(), at);
    return out;
}

std::array<std::uint8_t, kPaddedSize> encodeRequest(MacAddress senderMac, Ipv4Address senderAddress,
                                                    Ipv4Address target) {
    // The target hardware address is unknown: zero.
    return encode({Operation::Request, senderMac, senderAddress, MacAddress{}, target});
}

std::optional<Packet> decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kPacketSize) return std::nullopt;
    if (word(bytes, 0) != kHardwareEthernet || word(bytes, 2) != kProtocolIpv4) return std::nullopt;
    if (bytes[4] != 6 || bytes[5] != 4) return std::nullopt;
    const std::uint16_t operation = word(bytes, 6);
    if (operation != static_cast<std::uint16_t>(Operation::Request) &&
        operation != static_cast<std::uint16_t>(Operation::Reply))
        return std::nullopt;
    Packet packet;
    packet.operation = static_cast<Operation>(operation);
    std::copy_n(bytes.begin() + 8, 6, packet.senderMac.bytes.begin());
    std::copy_n(bytes.begin() + 14, 4, packet.senderAddress.octets.begin());
    std::copy_n(bytes.begin() + 18, 6, packet.targetMac.bytes.begin());
    std::copy_n(bytes.begin() + 24, 4, packet.targetAddress.octets.begin());
    return packet;
}

}  // namespace quorvex::platform::arp
