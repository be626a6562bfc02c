// The address probe of the free-address scan: one blocking ARP question for one destination on
// the PC's interface, and what else the platform knows about which addresses are held.
#pragma once

#include <memory>
#include <system_error>
#include <vector>

#include "quorvex/free_scan.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"

namespace quorvex::platform {

enum class ArpResult {
    Answered = 0,  ///< a host answered for the destination
    NoAnswer,      ///< every request went out and nobody answered: the address may be free
    Failed,        ///< the probe could not be carried out; nothing is known about the address
};

/// The probes of one scan on one interface. sendArp is called from many threads at once.
class ArpSession {
  public:
    virtual ~ArpSession() = default;
    virtual ArpBackend backend() const = 0;
    /// Blocks until the destination answered or the schedule of requests has run out.
    virtual ArpResult sendArp(Ipv4Address destination) = 0;
    /// Whether anything seen during the session showed the address as held: an answer to any
    /// request, a request the host sent itself, a reachable neighbour verdict.
    virtual bool heard(Ipv4Address address) = 0;
    /// The system's error of the last probe that could not be carried out, if it gave one.
    virtual std::error_code failure() const { return {}; }
};

class ArpService {
  public:
    virtual ~ArpService() = default;
    /// A session of the wanted backend on the interface (Automatic: raw when the process may
    /// open a packet socket, else the kernel's neighbour resolution); null when none opens.
    virtual std::unique_ptr<ArpSession> open(const LocalInterface& local, ArpBackend backend) = 0;
    /// Every IPv4 address of every interface of this PC.
    virtual std::vector<Ipv4Address> ownAddresses() = 0;
    /// Addresses the kernel's neighbour table holds as reachable (or permanent) on the interface.
    virtual std::vector<Ipv4Address> reachableNeighbours(const LocalInterface& local) = 0;
};

/// The running system's service, or a test's stand-in.
ArpService& systemArp();
/// Replaces systemArp() for in-process tests; null restores it.
void overrideArp(ArpService* service);

}  // namespace quorvex::platform
