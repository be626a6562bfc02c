// The free-address scans. The core API's scan covers the adapter's subnet (or a named range of
// it) and sends from one thread in rounds, all frames through the session's pacer. The exported
// class's scan keeps its contract: one probe thread per host number of the PC's /24, started
// 1 ms apart, each appending its address to the process-wide table when nobody answered it.
// Either lists an address only when its probe ran to the end unanswered and nothing else shows
// it held.
#include "quorvex/free_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <span>

#include "free_table.h"
#include "local_lookup.h"
#include "platform/arp.h"
#include "platform/threads.h"
#include "quorvex/network.h"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using platform::ArpResult;

constexpr int kHosts = 254;
constexpr int kTableSlots = 255;
constexpr std::size_t kTableSlotSize = 22;
constexpr std::size_t kParameterSize = 16;
constexpr std::size_t kWaitGroup = 64;  // the most handles one wait of the original service takes
constexpr std::chrono::milliseconds kStartSpacing = 1ms;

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

/// The addresses nobody answered for, in the order their probes ended.
struct FreeAddressTable {
    char slots[kTableSlots][kTableSlotSize];
    int count;
};
FreeAddressTable FreeTable;
/// Scans share FreeTable and the session's view of the link, so a second scan waits for the first.
std::mutex g_scanLock;

/// The adapter's subnet; a /24 when the adapter reports no usable mask.
Subnet adapterSubnet(const LocalInterface& local) {
    if (!local.mask.isZero())
        if (const std::optional<Subnet> subnet = Subnet::of(local.address, local.mask)) return *subnet;
    return *Subnet::of(local.address, maskOfPrefix(24));
}

/// What decides that an address is held, apart from its own probe.
class HeldAddresses {
  public:
    HeldAddresses(platform::ArpService& arp, const LocalInterface& local) : m_arp(arp), m_local(local) {
        const std::vector<Ipv4Address> own = arp.ownAddresses();
        m_excluded.insert(own.begin(), own.end());
        if (!local.gateway.isZero()) m_excluded.insert(local.gateway);
    }
    /// The PC's own addresses and the gateway are never asked for (Linux does not answer its
    /// own raw request) nor listed, whether or not they answer.
    bool excluded(Ipv4Address address) const { return m_excluded.count(address) > 0; }
    /// Read once the probes are over, so that late answers and the kernel's table count too.
    bool held(Ipv4Address address, platform::ArpSession& session) {
        if (!m_reachable) {
            const std::vector<Ipv4Address> reachable = m_arp.reachableNeighbours(m_local);
            m_reachable.emplace(reachable.begin(), reachable.end());
        }
        return excluded(address) || session.heard(address) || m_reachable->count(address) > 0;
    }

  private:
    platform::ArpService& m_arp;
    const LocalInterface& m_local;
    std::set<Ipv4Address> m_excluded;
    std::optional<std::set<Ipv4Address>> m_reachable;
};

/// What the probes of one scan found, before the held addresses are taken out.
struct ProbeOutcome {
    std::vector<Ipv4Address> unanswered;  ///< in the order their probes ended
    int failed = 0;                       ///< probes that could not be carried out
    int notSent = 0;                      ///< probes whose questions could not be sent
    int notStarted = 0;                   ///< probe threads that could not be started
    int inAll = 0;                        ///< probes (or probe threads) meant to run
    int framesSent = 0;
};

/// Counts settled addresses for the progress callback, from any thread.
class Progress {
  public:
    Progress(const std::function<void(int, int)>& report, int total) : m_report(report), m_total(total) {}
    void settled() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_settled;
        if (m_report) m_report(m_settled, m_total);
    }

  private:
    const std::function<void(int, int)>& m_report;
    const int m_total;
    std::mutex m_mutex;
    int m_settled = 0;
};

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
    for (std::size_t first = 0; first < workers.size(); first += kWaitGroup)
        platform::waitForAll(std::span(workers).subspan(first, std::min(kWaitGroup, workers.size() - first)));
    resolutions.outcome.inAll = static_cast<int>(count);
    return std::move(resolutions.outcome);
}

/// The exported class's scan state, shared by its probe threads.
struct ScanContext {
    platform::ArpSession& session;
    const HeldAddresses& held;
    const Subnet subnet;
    Progress& progress;
    /// Guards the appends to FreeTable; exists from its reset to the end of the waits.
    std::optional<std::mutex> criticalSection;
    int failed = 0;   ///< probes that could not be carried out (under criticalSection)
    int notSent = 0;  ///< probes none of whose questions could be sent (under criticalSection)

    /// Whether the thread of `address` asks at all.
    bool asks(Ipv4Address address) const {
        return subnet.hostCount() > 0 && subnet.contains(address) && address != subnet.network &&
               address != subnet.broadcast() && !held.excluded(address);
    }
};

struct ProbeParameter {
    ScanContext* scan = nullptr;
    char address[kParameterSize] = {};
};

unsigned ArpProbeThread(void* parameter) {
    const auto& probe = *static_cast<const ProbeParameter*>(parameter);
    ScanContext& scan = *probe.scan;
    ArpResult result = ArpResult::Failed;
    if (const std::optional<Ipv4Address> target = Ipv4Address::parse(probe.address))
        result = scan.asks(*target) ? scan.session.sendArp(*target) : ArpResult::Answered;
    // Only an unanswered probe lists its address; one that failed says nothing about it.
    if (result == ArpResult::NoAnswer) {
        const std::lock_guard<std::mutex> lock(*scan.criticalSection);
        std::snprintf(FreeTable.slots[FreeTable.count], kTableSlotSize, "%s", probe.address);
        ++FreeTable.count;
    } else if (result == ArpResult::Failed || result == ArpResult::NotSent) {
        const std::lock_guard<std::mutex> lock(*scan.criticalSection);
        ++(result == ArpResult::Failed ? scan.failed : scan.notSent);
    }
    scan.progress.settled();
    return 0;
}

/// The PC's side and an open session of the wanted backend; false with `result` saying why not.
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

/// Lists the unanswered addresses that nothing else shows held. A probe that did not run to its
/// end, or a link that went away meanwhile, fails the scan: silence then must not read as
/// "nobody answered".
void finish(const ProbeOutcome& outcome, platform::ArpSession& session, HeldAddresses& held,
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

}  // namespace

std::optional<LocalInterface> lookUpLocalSide(Network& network, const LocalSide& side, Status& status) {
    if (!network.startup()) {
        status = Status::StartupFailed;
        return std::nullopt;
    }
    std::optional<LocalInterface> local = network.localInterface(side);
    network.cleanup();  // the probes use no sockets of the network service
    status = local ? Status::Ok : Status::NoLocalAddress;
    return local;
}

std::string_view backendName(ArpBackend backend) {
    switch (backend) {
        case ArpBackend::RawSocket:
            return "raw";
        case ArpBackend::KernelNeighbour:
            return "kernel";
        case ArpBackend::Automatic:
            break;
    }
    return "auto";
}

ScanTargets ScanTargets::hostsOf(const Subnet& subnet) {
    if (subnet.hostCount() == 0) return {subnet.network, subnet.broadcast(), subnet};
    return {subnet.firstHost(), subnet.lastHost(), subnet};
}

std::optional<ScanTargets> ScanTargets::parse(std::string_view text) {
    if (text.find('/') != std::string_view::npos) {
        const std::optional<Subnet> subnet = Subnet::parse(text);
        if (!subnet) return std::nullopt;
        return hostsOf(*subnet);
    }
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::optional<Ipv4Address> first = Ipv4Address::parse(text.substr(0, dash));
    const std::optional<Ipv4Address> last = Ipv4Address::parse(text.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    return ScanTargets{*first, *last, std::nullopt};
}

std::string ScanTargets::toString() const {
    if (subnet) return subnet->toString();
    return first.toString() + "-" + last.toString();
}

std::string ScanTargets::describe() const {
    const std::uint32_t n = count();
    return toString() + ", " + std::to_string(n) + (n == 1 ? " host" : " hosts");
}

ScanPlan planFreeScan(const LocalInterface& local, const std::optional<ScanTargets>& range) {
    ScanPlan plan;
    plan.subnet = adapterSubnet(local);
    const Subnet& subnet = plan.subnet;
    if (subnet.hostCount() == 0) {
        plan.problem = ScanProblem::AdapterNoSubnet;
        return plan;
    }
    if (range) {
        plan.targets = *range;
        if (!subnet.contains(range->first) || !subnet.contains(range->last)) {
            plan.problem = ScanProblem::RangeOutsideSubnet;
            return plan;
        }
        ScanTargets& targets = plan.targets;
        const bool clipped = targets.first < subnet.firstHost() || targets.last > subnet.lastHost();
        targets.first = std::max(targets.first, subnet.firstHost());
        targets.last = std::min(targets.last, subnet.lastHost());
        if (targets.last < targets.first) {
            plan.problem = ScanProblem::RangeHasNoHosts;
        } else if (targets.count() > kMaxScanAddresses) {
            plan.problem = ScanProblem::RangeTooLarge;
        } else if (clipped) {
            targets.subnet.reset();  // no longer the hosts of the subnet named: name the range
        }
        return plan;
    }
    if (subnet.hostCount() <= kMaxScanAddresses) {
        plan.targets = ScanTargets::hostsOf(subnet);
    } else {
        plan.targets = ScanTargets::hostsOf(*Subnet::of(local.address, maskOfPrefix(24)));
    }
    return plan;
}

std::string ScanPlan::problemText() const {
    switch (problem.value_or(ScanProblem::AdapterNoSubnet)) {
        case ScanProblem::AdapterNoSubnet:
            return "the PC's adapter is a /" + std::to_string(subnet.prefixLength) +
                   ": it has no subnet of other hosts to scan";
        case ScanProblem::RangeOutsideSubnet:
            return "the range " + targets.toString() + " is not inside the PC's subnet " + subnet.toString();
        case ScanProblem::RangeTooLarge:
            return "the range " + targets.toString() + " holds " + std::to_string(targets.count()) +
                   " addresses; one scan covers at most " + std::to_string(kMaxScanAddresses);
        case ScanProblem::RangeHasNoHosts:
            return "the range " + targets.toString() + " holds no host address of " + subnet.toString();
    }
    return {};
}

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
    finish(outcome, *session, held, result);
    return result;
}

FreeScanResult scanFreeTable(const Services& services, const FreeScanOptions& options) {
    const std::lock_guard<std::mutex> oneAtATime(g_scanLock);
    FreeScanResult result;
    const std::unique_ptr<platform::ArpSession> session = openScan(services, options, result);
    if (!session) return result;
    const LocalInterface& local = result.local;
    const Subnet slash24 = *Subnet::of(local.address, maskOfPrefix(24));
    result.plan.subnet = adapterSubnet(local);
    result.plan.targets = ScanTargets::hostsOf(slash24);

    HeldAddresses held(services.arp, local);
    Progress progress(options.progress, kHosts);
    ScanContext scan{*session, held, result.plan.subnet, progress, {}, 0};
    char prefix[12];  // "255.255.255" at most
    std::snprintf(prefix, sizeof prefix, "%u.%u.%u", local.address.octets[0], local.address.octets[1],
                  local.address.octets[2]);

    FreeTable.count = 0;
    scan.criticalSection.emplace();
    std::array<ProbeParameter, kHosts> parameters;
    std::vector<std::unique_ptr<platform::Thread>> threads(kHosts);
    Clock& clock = services.clock;
    platform::ThreadService& threadService = services.threads;
    // Each start waits 1 ms from the one before, not from the end of starting it, so that the
    // time a start takes does not add up over 254 of them.
    Clock::TimePoint lastStart = clock.now();
    int notStarted = 0;
    for (int n = 1; n <= kHosts; ++n) {
        ProbeParameter& parameter = parameters[n - 1];
        parameter.scan = &scan;
        std::snprintf(parameter.address, kParameterSize, "%s.%d", prefix, n);
        if (notStarted == 0) {
            clock.sleepUntil(lastStart + kStartSpacing);
            lastStart = clock.now();
            threads[n - 1] = threadService.start(&ArpProbeThread, &parameter);
        }
        // A probe that cannot start fails the scan (a limit on threads, say): no further one is
        // started, since its address would be left unknown all the same.
        if (!threads[n - 1]) {
            ++notStarted;
            progress.settled();
        }
    }
    const std::span<const std::unique_ptr<platform::Thread>> all(threads);
    for (std::size_t first = 0; first < all.size(); first += kWaitGroup)
        platform::waitForAll(all.subspan(first, std::min(kWaitGroup, all.size() - first)));
    scan.criticalSection.reset();

    ProbeOutcome outcome;
    outcome.failed = scan.failed;
    outcome.notSent = scan.notSent;
    outcome.notStarted = notStarted;
    outcome.inAll = kHosts;
    for (int slot = 0; slot < FreeTable.count; ++slot)
        if (const std::optional<Ipv4Address> address = Ipv4Address::parse(FreeTable.slots[slot]))
            outcome.unanswered.push_back(*address);
    finish(outcome, *session, held, result);
    return result;
}

}  // namespace quorvex
