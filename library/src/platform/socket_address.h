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

inline sockaddr_in toSockaddr(Ipv4Address address, std::uint16_t port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    std::memcpy(&out.sin_addr.s_addr, address.octets.data(), 4);
    return out;
}

/// The IPv4 address of `address`; 0.0.0.0 for null or another family.
inline Ipv4Address fromSockaddr(const sockaddr* address) {
    Ipv4Address out;
    if (address && address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(out.octets.data(), &in->sin_addr.s_addr, 4);
    }
    return out;
}

}  // namespace quorvex::platform
