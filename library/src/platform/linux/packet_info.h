// Sending a datagram with IP_PKTINFO: the one place that builds the control message.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <span>

#include "quorvex/ipv4.h"

namespace quorvex::platform {

/// Sends `datagram` to `to` out of interface `interfaceIndex` (0: routing decides) and from
/// `source`. With a control message, 0.0.0.0 lets routing pick the interface's primary address,
/// not the socket's bound one: a socket bound to a second address must pass it. The result is
/// sendmsg's.
ssize_t sendWithPacketInfo(int fd, std::span<const std::uint8_t> datagram, const sockaddr_in& to,
                           int interfaceIndex, Ipv4Address source);

}  // namespace quorvex::platform
