// The parts of a scan's run that both scans share: the lock, the session, the held addresses and
// the verdict.
#include "scan_run.h"

#include <algorithm>

#include "local_lookup.h"

namespace quorvex {

std::mutex g_scanLock;

HeldAddresses::HeldAddresses(platform::ArpService& arp, const LocalInterface& local)
    : m_arp(arp), m_local(local) {
    const std::vector<Ipv4Address> own = arp.ownAddresses();
    m_excluded.insert(own.begin(), own.end());
    if (!local.gateway.isZero()) m_excluded.insert(local.gateway);
}

bool HeldAddresses::held(Ipv4Address address, platform::ArpSession& session) {
    if (!m_reachable) {
        const std::vector<Ipv4Address> reachable = m_arp.reachableNeighbours(m_local);
        m_reachable.emplace(reachable.begin(), reachable.end());
    }
    return excluded(address) || session.heard(address) || m_reachable->count(address) > 0;
}

std::unique_ptr<platform::ArpSession> openScan(const Services& services, const FreeScanOptions& options,
                                               FreeScanResult& result) {
    const std::optional<LocalInterface> local =
        lookUpLocalSide(services.network, options.local, result.status);
    if (!local) return nullptr;
    result.local = *local;
    std::unique_ptr<platform::ArpSession> session =
        services.arp.open(*local, options.backend, services.clock);
    if (!session) {
        result.status = Status::StartupFailed;
        result.arpUnavailable = true;
        return nullptr;
    }
    session->setFrameRate(options.frameRate);
    result.backendUsed = session->backend();
    return session;
}

void waitForProbeThreads(std::span<const std::unique_ptr<platform::Thread>> all) {
    for (std::size_t first = 0; first < all.size(); first += kWaitGroup)
        platform::waitForAll(all.subspan(first, std::min(kWaitGroup, all.size() - first)));
}

void finishScan(const ProbeOutcome& outcome, platform::ArpSession& session, HeldAddresses& held,
                FreeScanResult& result) {
    result.framesSent = outcome.framesSent;
    const auto broken = [&](Status status, ScanBreak why, int failed) {
        result.status = status;
        result.broken = why;
        result.probesFailed = failed;
        result.probesInAll = outcome.inAll;
    };
    if (const platform::LinkChange link = session.linkChange(); link != platform::LinkChange::None) {
        broken(Status::NoLocalAddress,
               link == platform::LinkChange::Down ? ScanBreak::AdapterDown : ScanBreak::AddressLost, 0);
        return;
    }
    if (outcome.notStarted > 0) {
        broken(Status::StartupFailed, ScanBreak::ProbesNotStarted, outcome.notStarted);
        return;
    }
    if (outcome.notSent > 0) {
        broken(Status::SendFailed, ScanBreak::ProbesNotSent, outcome.notSent);
        return;
    }
    if (outcome.failed > 0) {
        result.status = Status::StartupFailed;
        result.arpUnavailable = true;
        result.systemError = session.failure();
        return;
    }
    for (const Ipv4Address& address : outcome.unanswered)
        if (!held.held(address, session)) result.freeAddresses.push_back(address);
}

void noteHeldAddresses(platform::ArpSession& session, const HeldAddresses& held, FreeScanResult& result) {
    if (result.status != Status::Ok) return;
    const std::set<Ipv4Address> free(result.freeAddresses.begin(), result.freeAddresses.end());
    const ScanTargets& range = result.plan.targets;
    for (std::uint32_t a = range.first.toHostOrder(); a <= range.last.toHostOrder(); ++a) {
        const Ipv4Address address = Ipv4Address::fromHostOrder(a);
        if (held.excluded(address) || free.count(address) > 0) continue;
        HeldAddress entry{address, std::nullopt};
        for (const platform::ArpClaim& claim : session.claims(address)) {
            if (claim.probe) continue;
            entry.mac = claim.hardware;
            break;
        }
        result.held.push_back(entry);
    }
}

}  // namespace quorvex
