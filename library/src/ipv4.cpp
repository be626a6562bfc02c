#include "quorvex/ipv4.h"

#include <cstdio>

#include "quorvex/assignment.h"

namespace quorvex {

std::optional<Ipv4Address> Ipv4Address::parse(std::string_view text) {
    Ipv4Address address;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0')) return std::nullopt;
        address.octets[part] = static_cast<std::uint8_t>(value);
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

std::string Ipv4Address::toString() const {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
    return text;
}

std::optional<MacAddress> MacAddress::parse(std::string_view text) {
    MacAddress mac;
    const bool separated = text.size() == kTextLength;
    if (!separated && text.size() != 12) return std::nullopt;
    const char separator = separated ? text[2] : '\0';
    if (separated && separator != '-' && separator != ':') return std::nullopt;
    const std::size_t stride = separated ? 3 : 2;
    for (std::size_t i = 0; i < mac.bytes.size(); ++i) {
        const std::size_t at = i * stride;
        if (separated && i > 0 && text[at - 1] != separator) return std::nullopt;
        const int high = hexChar(text[at]);
        const int low = hexChar(text[at + 1]);
        if (high > 15 || low > 15) return std::nullopt;
        mac.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

std::string MacAddress::toString() const {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return text;
}

}  // namespace quorvex
