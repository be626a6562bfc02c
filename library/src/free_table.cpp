// The exported class's free-address scan keeps its contract: one probe thread per host number of
// the PC's /24, started 1 ms apart, each appending its address to the process-wide table when
// nobody answered it.
#include "free_table.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <optional>

#include "scan_plan.h"
#include "scan_run.h"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using platform::ArpResult;

constexpr int kHosts = 254;
constexpr int kTableSlots = 255;
constexpr std::size_t kTableSlotSize = 22;
constexpr std::size_t kParameterSize = 16;
constexpr std::chrono::milliseconds kStartSpacing = 1ms;

/// The addresses nobody answered for, in the order their probes ended.
struct FreeAddressTable {
    char slots[kTableSlots][kTableSlotSize];
    int count;
};
FreeAddressTable FreeTable;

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

/// Starts a probe thread for each host number of the PC's /24, waits for them all, and reads
/// what they found from FreeTable.
ProbeOutcome runProbeThreads(const Services& services, ScanContext& scan, const LocalInterface& local) {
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
            scan.progress.settled();
        }
    }
    waitForProbeThreads(threads);
    scan.criticalSection.reset();

    ProbeOutcome outcome;
    outcome.failed = scan.failed;
    outcome.notSent = scan.notSent;
    outcome.notStarted = notStarted;
    outcome.inAll = kHosts;
    for (int slot = 0; slot < FreeTable.count; ++slot)
        if (const std::optional<Ipv4Address> address = Ipv4Address::parse(FreeTable.slots[slot]))
            outcome.unanswered.push_back(*address);
    return outcome;
}

}  // namespace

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
    const ProbeOutcome outcome = runProbeThreads(services, scan, local);
    finishScan(outcome, *session, held, result);
    return result;
}

}  // namespace quorvex
