// IPv4 and MAC addresses as values.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvex/export.h"

namespace quorvex {

struct QUORVEX_CORE_API Ipv4Address {
    std::array<std::uint8_t, 4> octets{};

    /// Strict dotted quad: four decimal parts 0..255, nothing else. A part with a leading zero
    /// ("010") is refused: some readers take it as octal, so the text is ambiguous.
    static std::optional<Ipv4Address> parse(std::string_view text);
    static constexpr Ipv4Address fromHostOrder(std::uint32_t value) {
        return {{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}};
    }
    constexpr std::uint32_t toHostOrder() const {
        return (std::uint32_t{octets[0]} << 24) | (std::uint32_t{octets[1]} << 16) |
               (std::uint32_t{octets[2]} << 8) | std::uint32_t{octets[3]};
    }
    constexpr bool isZero() const { return toHostOrder() == 0; }
    std::string toString() const;

    friend constexpr auto operator<=>(const Ipv4Address&, const Ipv4Address&) = default;
};

inline constexpr Ipv4Address kLimitedBroadcast{{255, 255, 255, 255}};
/// The mask of the PC's network where the adapter gives none: the /24 the operations work in.
inline constexpr Ipv4Address kClassCMask{{255, 255, 255, 0}};

struct QUORVEX_CORE_API MacAddress {
    std::array<std::uint8_t, 6> bytes{};
    /// Length of the printers' MAC text, "XX-XX-XX-XX-XX-XX".
    static constexpr std::size_t kTextLength = 17;

    /// Six pairs of hexadecimal digits, separated by "-" or ":" (either case), or twelve digits.
    static std::optional<MacAddress> parse(std::string_view text);
    /// The printers' own form: upper-case pairs joined by "-" (17 characters).
    std::string toString() const;

    friend constexpr auto operator<=>(const MacAddress&, const MacAddress&) = default;
};

}  // namespace quorvex
