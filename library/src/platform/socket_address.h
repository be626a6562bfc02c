// IPv4 socket addresses, the same on both socket interfaces once the platform's header is in.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstdint>
#include <cstring>

#include "quorvex/ipv4.h"

namespace quorvex::platform {

/// Room for a /24 of printers answering every copy, whatever the reading keeps up with.
inline constexpr int kReceiveQueueBytes = 4 << 20;

/// The address as the 32-bit word in network byte order that sockets and the system's tables hold.
inline std::uint32_t networkWord(Ipv4Address address) {
    std::uint32_t word = 0;
    std::memcpy(&word, address.octets.data(), 4);
    return word;
}

inline Ipv4Address fromNetworkWord(std::uint32_t word) {
    Ipv4Address out;
    std::memcpy(out.octets.data(), &word, 4);
    return out;
}

inline sockaddr_in toSockaddr(Ipv4Address address, std::uint16_t port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    out.sin_addr.s_addr = networkWord(address);
    return out;
}

inline Ipv4Address fromSockaddr(const sockaddr_in& address) {
    return fromNetworkWord(address.sin_addr.s_addr);
}

/// The IPv4 address of `address`; 0.0.0.0 for null or another family.
inline Ipv4Address fromSockaddr(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return {};
    return fromSockaddr(*reinterpret_cast<const sockaddr_in*>(address));
}

}  // namespace quorvex::platform
