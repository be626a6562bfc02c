// The core API's free-address scan: it covers the adapter's subnet (or a named range of it) and
// sends from one thread in rounds, all frames through the session's pacer; the kernel's backend
// resolves on worker threads instead. An address is listed only when its probe ran to the end
// unanswered and nothing else shows it held.
#include "quorvex/free_scan.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "local_lookup.h"
#include "platform/arp.h"
#include "platform/threads.h"
#include "quorvex/network.h"
#include "scan_run.h"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using platform::ArpResult;

/// The shortest time between two questions to one address in the rounds.
constexpr std::chrono::milliseconds kRequestInterval = 150ms;
/// Questions an unanswered address gets before it is listed, however long its patience took: with
/// a share p of frames lost at random a quick host is missed with (1-(1-p)^2)^6, 0.2 % at p = 0.2.
/// On a /24 at the default rate the rounds come every 170 ms and give it eight.
constexpr int kMinimumQuestions = 6;
/// Failed sends are retried; when none has gone out by then the probe gives up without a verdict.
constexpr std::chrono::milliseconds kGiveUpAfter = platform::kArpPatience;
/// Resolutions of the kernel that run at once: each waits up to 6 s for the kernel's verdict.
constexpr std::size_t kResolutionsAtOnce = 256;

/// One address of the rounds.
struct RoundProbe {
    Ipv4Address address;
    Clock::TimePoint nextQuestion{};
    std::optional<Clock::TimePoint> firstSent;
    std::optional<Clock::TimePoint> failingSince;  ///< its first failed send since the last that went out
    int questions = 0;
};

/// Rounds over the unsettled addresses from this one thread: each is asked when its turn comes
/// and kRequestInterval has passed since its last question, until it has been heard from (then
/// never again) or its patience, counted from its first question actually sent, has run out
/// after kMinimumQuestions. The session's pacer spaces the questions. An address whose sends have
/// failed for kGiveUpAfter (the link went down, say) ends without a verdict.
ProbeOutcome askInRounds(Clock& clock, platform::ArpSession& session, const std::vector<Ipv4Address>& targets,
                         Progress& progress) {
    ProbeOutcome outcome;
    outcome.inAll = static_cast<int>(targets.size());
    std::vector<RoundProbe> pending;
    pending.reserve(targets.size());
    for (const Ipv4Address& address : targets)
        pending.push_back(RoundProbe{address, {}, std::nullopt, std::nullopt, 0});
    while (!pending.empty()) {
        std::size_t kept = 0;
        for (RoundProbe& probe : pending) {
            if (session.heard(probe.address)) {
                progress.settled();
                continue;
            }
            const Clock::TimePoint now = clock.now();
            if (now >= probe.nextQuestion) {
                if (probe.firstSent && now >= *probe.firstSent + platform::kArpPatience &&
                    probe.questions >= kMinimumQuestions) {
                    outcome.unanswered.push_back(probe.address);
                    progress.settled();
                    continue;
                }
                if (probe.failingSince && now >= *probe.failingSince + kGiveUpAfter) {
                    ++outcome.notSent;
                    progress.settled();
                    continue;
                }
                const bool sent = session.ask(probe.address, platform::ArpQuestionKind::Request);
                const Clock::TimePoint sentAt = clock.now();  // after the wait for the pacer's slot
                if (sent) {
                    ++outcome.framesSent;
                    ++probe.questions;
                    probe.failingSince.reset();
                    if (!probe.firstSent) probe.firstSent = sentAt;
                } else if (!probe.failingSince) {
                    probe.failingSince = now;
                }
                probe.nextQuestion = sentAt + kRequestInterval;
            }
            pending[kept++] = probe;
        }
        pending.resize(kept);
        if (pending.empty()) break;
        const auto next = std::min_element(pending.begin(), pending.end(), [](const auto& a, const auto& b) {
            return a.nextQuestion < b.nextQuestion;
        });
        if (next->nextQuestion > clock.now()) clock.sleepUntil(next->nextQuestion);
    }
    return outcome;
}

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
