// Conflict probes: every target is asked in the same round, so a batch of 32 takes as long as one.
#include "quorvex/conflict.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "local_lookup.h"
#include "platform/arp.h"
#include "platform/threads.h"
#include "session_claims.h"

namespace quorvex {
namespace {

bool onPcNetwork(Ipv4Address target, const LocalInterface& local) {
    const auto same = [&](std::uint32_t mask) {
        return mask != 0 && (target.toHostOrder() & mask) == (local.address.toHostOrder() & mask);
    };
    return same(0xffffff00u) || same(local.mask.toHostOrder());
}

/// One target of the kernel's resolution, resolved on a thread of its own.
struct Resolution {
    platform::ArpSession* session = nullptr;
    Ipv4Address target;
    platform::ArpResult result = platform::ArpResult::Failed;
};

unsigned resolveThread(void* parameter) {
    auto& resolution = *static_cast<Resolution*>(parameter);
    resolution.result = resolution.session->sendArp(resolution.target);
    return 0;
}

/// Rounds of single questions to every target, then who claimed each. The spacing counts from a
/// round's start, so that the pacer's spacing of its frames does not lengthen the probe; the last
/// wait from the last question sent, so that every target's last question, in a round however
/// long, is waited for whole.
Status askInRounds(Clock& clock, platform::ArpSession& session, const std::vector<Ipv4Address>& targets,
                   const ConflictProbeOptions& options, int& rounds) {
    const platform::ArpQuestionKind kind = options.question == ArpQuestion::Probe
                                               ? platform::ArpQuestionKind::Probe
                                               : platform::ArpQuestionKind::Request;
    const int questions = std::max(1, options.questions);
    for (int round = 0; round < questions; ++round) {
        const Clock::TimePoint start = clock.now();
        for (const Ipv4Address& target : targets)
            if (!session.ask(target, kind)) return Status::SendFailed;
        ++rounds;
        clock.sleepUntil(round + 1 < questions ? start + options.spacing : clock.now() + options.lastWait);
    }
    return Status::Ok;
}

/// The kernel's resolution for each on-link target at once; the hardware address that answered
/// is read from its table.
/// StartupFailed when not one resolution could run (the system cannot ask, as under wine).
Status resolveEach(platform::ThreadService& threadService, platform::ArpSession& session,
                   const std::vector<Ipv4Address>& targets, std::map<Ipv4Address, AddressClaims*>& claims,
                   const LocalInterface& local, int& rounds) {
    std::vector<Resolution> resolutions;
    for (const Ipv4Address& target : targets) {
        if (onPcNetwork(target, local))
            resolutions.push_back({&session, target});
        else
            claims[target]->checked = false;
    }
    std::vector<std::unique_ptr<platform::Thread>> threads;
    for (Resolution& resolution : resolutions) {
        threads.push_back(threadService.start(&resolveThread, &resolution));
        if (!threads.back()) resolveThread(&resolution);  // no thread: resolve it here instead
    }
    platform::waitForAll(threads);
    if (!resolutions.empty() && std::all_of(resolutions.begin(), resolutions.end(), [](const Resolution& r) {
            return r.result == platform::ArpResult::Failed || r.result == platform::ArpResult::NotSent;
        }))
        return Status::StartupFailed;
    for (const Resolution& resolution : resolutions) {
        if (resolution.result == platform::ArpResult::NoAnswer) continue;
        AddressClaims& claim = *claims[resolution.target];
        // The kernel's entry names the host that answered; a resolution that could not run says
        // nothing, so the address counts as held.
        if (resolution.result == platform::ArpResult::Answered)
            for (const platform::ArpClaim& seen : session.claims(resolution.target))
                claim.answeredBy.push_back(seen.hardware);
        if (claim.answeredBy.empty()) claim.heldByUnknown = true;
    }
    rounds = resolutions.empty() ? 0 : 1;
    return Status::Ok;
}

}  // namespace

ConflictProbeResult probeAddressConflicts(const std::vector<Ipv4Address>& targets,
                                          const ConflictProbeOptions& options) {
    return probeAddressConflicts(systemServices(), targets, options);
}

ConflictProbeResult probeAddressConflicts(const Services& services, const std::vector<Ipv4Address>& targets,
                                          const ConflictProbeOptions& options) {
    ConflictProbeResult result;
    const std::optional<LocalInterface> local =
        lookUpLocalSide(services.network, options.local, result.status);
    if (!local) return result;
    result.local = *local;

    platform::ArpService& arp = services.arp;
    const std::vector<Ipv4Address> own = arp.ownAddresses();
    const std::set<Ipv4Address> ownSet(own.begin(), own.end());
    std::map<Ipv4Address, AddressClaims> byAddress;
    std::vector<Ipv4Address> toAsk;  // each once; the PC's own need no question
    for (const Ipv4Address& target : targets) {
        if (byAddress.count(target)) continue;
        AddressClaims& claims = byAddress[target];
        claims.address = target;
        claims.ownAddress = ownSet.count(target) > 0;
        if (!claims.ownAddress) toAsk.push_back(target);
    }

    if (!toAsk.empty()) {
        const std::unique_ptr<platform::ArpSession> session =
            arp.open(*local, options.backend, services.clock);
        if (!session) {
            result.status = Status::StartupFailed;
            return result;
        }
        session->setFrameRate(options.frameRate);
        result.backendUsed = session->backend();
        std::map<Ipv4Address, AddressClaims*> pointers;
        for (auto& [address, claims] : byAddress)
            pointers[address] = &claims;
        if (session->backend() == ArpBackend::KernelNeighbour) {
            result.status = resolveEach(services.threads, *session, toAsk, pointers, *local, result.rounds);
            if (result.status != Status::Ok) return result;
        } else {
            result.status = askInRounds(services.clock, *session, toAsk, options, result.rounds);
            if (result.status != Status::Ok) return result;
            for (const Ipv4Address& target : toAsk)
                addSessionClaims(*session, byAddress[target]);
        }
        // Held in the kernel's table, yet silent to every question: whoever it is, it is not free.
        const std::vector<Ipv4Address> reachable = arp.reachableNeighbours(*local);
        for (const Ipv4Address& address : reachable) {
            const auto found = byAddress.find(address);
            if (found == byAddress.end() || !found->second.checked || !found->second.answeredBy.empty())
                continue;
            // The entry's hardware address tells whose it is (the moving printer's own, left
            // behind, is no claim); without one it is held by someone unknown.
            found->second.tableEntry = arp.neighbourHardware(*local, address);
            if (!found->second.tableEntry) found->second.heldByUnknown = true;
        }
    }
    for (const Ipv4Address& target : targets)
        result.addresses.push_back(byAddress[target]);
    return result;
}

}  // namespace quorvex
