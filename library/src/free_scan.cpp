// The core API's free-address scan: it covers the adapter's subnet (or a named range of it) and
// sends from one thread in rounds (scan_rounds), all frames through the session's pacer; the
// kernel's backend resolves on worker threads instead. An address is listed only when its probe
// ran to the end unanswered and nothing else shows it held.
#include "quorvex/free_scan.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "local_lookup.h"
#include "platform/arp.h"
#include "platform/threads.h"
#include "quorvex/network.h"
#include "scan_rounds.h"
#include "scan_run.h"

namespace quorvex {
namespace {

using platform::ArpResult;

/// Resolutions of the kernel that run at once: each waits up to 6 s for the kernel's verdict.
constexpr std::size_t kResolutionsAtOnce = 256;

/// The kernel's resolutions, kResolutionsAtOnce at a time on threads of their own.
struct Resolutions {
    Resolutions(platform::ArpSession& s, const std::vector<Ipv4Address>& t, Progress& p)
        : session(s), targets(t), progress(p) {}
    platform::ArpSession& session;
    const std::vector<Ipv4Address>& targets;
    Progress& progress;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    ProbeOutcome outcome;

    static unsigned worker(void* self) {
        static_cast<Resolutions*>(self)->resolveRemaining();
        return 0;
    }
    void resolveRemaining() {
        for (std::size_t i = next++; i < targets.size(); i = next++) {
            const ArpResult result = session.sendArp(targets[i]);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (result == ArpResult::NoAnswer) outcome.unanswered.push_back(targets[i]);
                if (result == ArpResult::Failed) ++outcome.failed;
                if (result == ArpResult::NotSent) ++outcome.notSent;
            }
            progress.settled();
        }
    }
};

ProbeOutcome resolveOnWorkers(platform::ThreadService& threads, platform::ArpSession& session,
                              const std::vector<Ipv4Address>& targets, Progress& progress) {
    Resolutions resolutions(session, targets, progress);
    std::vector<std::unique_ptr<platform::Thread>> workers;
    const std::size_t count = std::min(kResolutionsAtOnce, targets.size());
    for (std::size_t i = 0; i < count; ++i) {
        workers.push_back(threads.start(&Resolutions::worker, &resolutions));
        if (workers.back()) continue;
        // A limit on threads: the scan fails as soon as it shows, so the workers that did start
        // take no further address.
        workers.pop_back();
        resolutions.next = targets.size();
        resolutions.outcome.notStarted = static_cast<int>(count - workers.size());
        break;
    }
    waitForProbeThreads(workers);
    resolutions.outcome.inAll = static_cast<int>(count);
    return std::move(resolutions.outcome);
}

}  // namespace

FreeScanResult scanFreeAddresses(const FreeScanOptions& options) {
    return scanFreeAddresses(systemServices(), options);
}

FreeScanResult scanFreeAddresses(const Services& services, const FreeScanOptions& options) {
    const std::lock_guard<std::mutex> oneAtATime(g_scanLock);
    FreeScanResult result;
    const std::optional<LocalInterface> local =
        lookUpLocalSide(services.network, options.local, result.status);
    if (!local) return result;
    result.local = *local;
    result.plan = planFreeScan(*local, options.range);
    if (result.plan.problem) {
        result.status = Status::NothingToScan;
        return result;
    }
    const std::unique_ptr<platform::ArpSession> session = openScan(services, options, result);
    if (!session) return result;

    HeldAddresses held(services.arp, *local);
    std::vector<Ipv4Address> targets;
    const ScanTargets& range = result.plan.targets;
    for (std::uint32_t a = range.first.toHostOrder(); a <= range.last.toHostOrder(); ++a)
        if (!held.excluded(Ipv4Address::fromHostOrder(a))) targets.push_back(Ipv4Address::fromHostOrder(a));
    Progress progress(options.progress, static_cast<int>(targets.size()));
    const ProbeOutcome outcome = session->backend() == ArpBackend::KernelNeighbour
                                     ? resolveOnWorkers(services.threads, *session, targets, progress)
                                     : askInRounds(services.clock, *session, targets, progress);
    finishScan(outcome, *session, held, result);
    noteHeldAddresses(*session, held, result);
    return result;
}

}  // namespace quorvex
