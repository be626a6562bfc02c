// The seam between the operations and the operating system: sockets, the PC's adapter, the
// clock and the trace. The platform layer implements it for real (systemServices()); tests
// script it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"

namespace quorvex {

/// What one read from a datagram socket gave.
struct Received {
    enum class Kind {
        Datagram,    ///< one datagram of `length` bytes (possibly zero) from `source`
        TimedOut,    ///< the time-out error; the operations read again
        QueueEmpty,  ///< nothing queued (the read did not block)
        Oversize,    ///< a datagram longer than the buffer from `source`, `length` its real size;
                     ///< it is gone from the queue, its bytes are not kept
        Failed,      ///< any other error
    };
    Kind kind = Kind::Failed;
    std::size_t length = 0;
    Ipv4Address source;
    std::error_code error;  ///< the system's error for TimedOut and Failed
};

class UdpSocket {
  public:
    virtual ~UdpSocket() = default;
    virtual bool enableBroadcast() = 0;
    virtual bool setNonBlocking() = 0;
    /// Binds the unicast `address` and `port` exclusively: a second socket of any process that
    /// binds the same pair fails, which is how a concurrent operation is told apart. The socket
    /// then also receives datagrams broadcast to `port` (255.255.255.255 and the subnet's
    /// broadcast) that arrive on the adapter holding `address`, and on no other adapter. Also
    /// sizes the receive queue so that a whole subnet of answers fits.
    virtual bool bind(Ipv4Address address, std::uint16_t port) = 0;
    virtual bool sendTo(std::span<const std::uint8_t> datagram, Ipv4Address to, std::uint16_t port) = 0;
    /// Waits at most `timeout` until a datagram is queued; true when one is.
    virtual bool waitReadable(std::chrono::milliseconds timeout) = 0;
    /// Reads one datagram without blocking. A datagram longer than `buffer` is Oversize.
    virtual Received receiveFrom(std::span<std::uint8_t> buffer) = 0;
    /// The system's error of the last failed call on this socket.
    virtual std::error_code lastError() const = 0;
};

class Clock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
    /// Sleeps until `when`; this default rounds up to whole milliseconds.
    virtual void sleepUntil(TimePoint when) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now());
        if (left.count() > 0) sleepFor(left);
    }
};

class Network {
  public:
    virtual ~Network() = default;
    /// Starts the socket services for one operation; every successful start is ended once.
    virtual bool startup() = 0;
    virtual void cleanup() = 0;
    /// An IPv4 datagram socket, or null.
    virtual std::unique_ptr<UdpSocket> openUdp() = 0;
    virtual std::optional<LocalInterface> localInterface(const LocalSide& side) = 0;
    /// One diagnostic trace line; silent unless a developer turned the trace on.
    virtual void trace(std::string_view line) = 0;
};

}  // namespace quorvex
