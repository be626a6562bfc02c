// Address conflict probes in the manner of IPv4 Address Conflict Detection (RFC 5227): who holds
// or wants each of a set of addresses, asked by ARP for all of them at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "quorvex/arp_patience.h"
#include "quorvex/export.h"
#include "quorvex/free_scan.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/services.h"
#include "quorvex/status.h"

namespace quorvex {

enum class ArpQuestion {
    Probe,    ///< sender address 0: the check before an address is given out
    Request,  ///< from the PC's address: whether a host answers for an address it should hold
};

struct ConflictProbeOptions {
    LocalSide local;
    ArpBackend backend = ArpBackend::Automatic;
    ArpQuestion question = ArpQuestion::Probe;
    /// Questions per address, `spacing` apart; then `lastWait` for late answers, counted from
    /// the last question sent. Four questions, as many as a lost frame or two needs; every one of
    /// them, the last included, is waited for 1.3 s (arpWaitFor(kArpAnswerPatience)), so a host
    /// that answers any of them up to 1.2 s late (a device waking from power saving, a busy
    /// bridge), or only every other one, is still seen. The wait after the questions is what costs
    /// time, not the questions: they go out close together, 0.06 s of questions (a round of many
    /// targets takes longer) and 1.3 s of waiting, 1.36 s in all, long enough to hear a host that
    /// probes for the address in the manner of RFC 5227 (its first probe within 1 s of its start;
    /// ours tell it the address is wanted).
    int questions = 4;
    std::chrono::milliseconds spacing{20};
    std::chrono::milliseconds lastWait{arpWaitFor(kArpAnswerPatience)};
    /// ARP frames a second at most, spread evenly (1 or more).
    int frameRate = kDefaultArpFrameRate;
};

/// What the probes saw of one address.
struct AddressClaims {
    Ipv4Address address;
    /// False when this address could not be asked (it lies off the PC's network and raw ARP is
    /// not available); nothing else below is known then.
    bool checked = true;
    bool ownAddress = false;  ///< one of this PC's own addresses
    /// Hosts that sent ARP from the address (answers, requests, announcements).
    std::vector<MacAddress> answeredBy;
    /// Other hosts that probed for it (they are about to take it).
    std::vector<MacAddress> probedBy;
    /// Held by a host whose hardware address is not known (a resolution that could not run, or
    /// an entry of the kernel's table that is reachable although nobody answered).
    bool heldByUnknown = false;
    /// Nobody answered, yet the kernel's table holds the address as reachable for this hardware
    /// address: often a stale entry of the printer that just left it (then no claim), else a host.
    std::optional<MacAddress> tableEntry;
    /// ARP frames for the address whose Ethernet source differed from the sender hardware address
    /// they name: a forgery, or a host behind something that rewrites frames. Never counted in
    /// the lists above; the sender hardware addresses they named (at most kMaxSuspiciousSenders).
    std::size_t suspiciousFrames = 0;
    std::vector<MacAddress> suspiciousSenders;
    static constexpr std::size_t kMaxSuspiciousSenders = 8;

    /// Whether a host other than `own` holds or wants the address (a suspicious frame counts:
    /// whoever sent it, the address is not safely free).
    QUORVEX_CORE_API bool conflictsWith(const MacAddress& own) const;
    /// Whether `own` answered for the address.
    QUORVEX_CORE_API bool answeredByOwn(const MacAddress& own) const;
};

struct ConflictProbeResult {
    Status status = Status::Ok;
    LocalInterface local;
    ArpBackend backendUsed = ArpBackend::Automatic;
    std::vector<AddressClaims> addresses;  ///< one per target, in the order given
    /// How many rounds of questions went out (every target is asked once per round).
    int rounds = 0;
};

/// Asks for every target at once, `questions` rounds, and reports who claimed each. With the
/// kernel's resolution (no raw ARP) each on-link target is resolved on a thread of its own (its
/// own schedule: up to 6 s), the answering hardware address read from the kernel's table, and
/// off-link targets stay unchecked. StartupFailed: no ARP backend opened. The first form runs on
/// the running system's services.
QUORVEX_CORE_API ConflictProbeResult probeAddressConflicts(const std::vector<Ipv4Address>& targets,
                                                           const ConflictProbeOptions& options);
QUORVEX_CORE_API ConflictProbeResult probeAddressConflicts(const Services& services,
                                                           const std::vector<Ipv4Address>& targets,
                                                           const ConflictProbeOptions& options);

}  // namespace quorvex
