// The device datagram formats: the one place that knows their tags, offsets and lengths.
// Pure functions over bytes; no I/O, no clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvex/ipv4.h"

namespace quorvex::wire {

inline constexpr std::size_t kInfoRequestSize = 13;
inline constexpr std::size_t kSetAddressRequestSize = 25;
/// Longest answer the host reads; a longer datagram is a read error.
inline constexpr std::size_t kMaxAnswerSize = 1024;
inline constexpr std::size_t kMacTextLength = MacAddress::kTextLength;
inline constexpr std::size_t kSerialOffset = 29;
inline constexpr std::size_t kSerialLength = 10;

using InfoRequest = std::array<std::uint8_t, kInfoRequestSize>;
using SetAddressDatagram = std::array<std::uint8_t, kSetAddressRequestSize>;

InfoRequest encodeInfoRequest();
bool isInfoRequest(std::span<const std::uint8_t> datagram);

/// The two fields the host takes from an information reply; each ends early at a zero byte
/// and takes only bytes the datagram holds.
struct InfoReply {
    std::string mac;
    std::string serial;
};
InfoReply decodeInfoReply(std::span<const std::uint8_t> datagram);
/// Device side: MAC text at 0, `filler` (12 bytes, at 17), serial at 29, then `trailer`.
std::string encodeInfoReply(std::string_view macText, std::string_view serial,
                            std::span<const std::uint8_t> filler, std::span<const std::uint8_t> trailer);

struct SetAddressRequest {
    std::array<std::uint8_t, 6> mac{};
    std::array<std::uint8_t, 4> address{};
    Ipv4Address mask;
    Ipv4Address gateway;
};
SetAddressDatagram encodeSetAddressRequest(const SetAddressRequest& request);
/// Device side: nullopt unless the datagram has the request's length and tags.
std::optional<SetAddressRequest> decodeSetAddressRequest(std::span<const std::uint8_t> datagram);

/// A set-address reply's text: up to its first zero byte or its end.
std::string decodeReplyText(std::span<const std::uint8_t> datagram);
/// The key that tells repeated answers apart: the first 17 characters.
std::string_view answerKey(std::string_view text);

/// The MAC field from a MAC text: "-" removed, the rest read as hexadecimal pairs; bytes the
/// text does not give (too short, or a non-hex character) are 0.
std::array<std::uint8_t, 6> macFieldFromText(std::string_view macText);
/// The four octet bytes from an address text: up to four "."-separated parts, each its decimal
/// value's low eight bits; an empty or absent part gives 0.
std::array<std::uint8_t, 4> octetsFromText(std::string_view addressText);
/// A mask or gateway text as the request carries it; not an IPv4 address: 255.255.255.255.
Ipv4Address paramFromText(std::string_view text);

}  // namespace quorvex::wire
