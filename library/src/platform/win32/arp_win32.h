// The address probe on Windows: the system's own ARP resolution through SendARP, with the call
// replaceable so that tests script its results.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/arp.h"

namespace quorvex::platform {

/// What one SendARP result says about the destination: 0 is an answer; the results Windows
/// gives when no reply came are no answer; every other result means the probe could not be
/// carried out (the system cannot ask, or refused the call).
ArpResult sendArpResult(std::uint32_t code);

/// One SendARP call for `destination` from `source`: the system's result code, and on an answer
/// the hardware address that answered.
using SendArpCall =
    std::function<std::uint32_t(Ipv4Address destination, Ipv4Address source, MacAddress& hardware)>;

/// How many times a probe asks before it takes the silence for an answer. SendARP blocks for
/// the system's own schedule of requests (on Windows about 3 s before ERROR_BAD_NET_NAME) and
/// counts only answers that come within it; a second call asks anew, so a host that answers
/// kArpPatience late to the first call's last request is caught by the second.
inline constexpr int kSendArpCalls = 2;

/// A probe session on the PC's adapter that asks through `call`, paced on `clock`.
std::unique_ptr<ArpSession> openSendArpSession(const LocalInterface& local, SendArpCall call, Clock& clock);

}  // namespace quorvex::platform
