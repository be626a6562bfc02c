// The free-address scan: one probe thread per host number of the PC's /24, started 1 ms apart,
// each appending its address to the process-wide table when nobody answered it. An address is
// listed only when its probe ran to the end unanswered and nothing else shows it held.
#include "quorvex/free_scan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <span>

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

/// The addresses nobody answered for, in the order their probes ended.
struct FreeAddressTable {
    char slots[kTableSlots][kTableSlotSize];
    int count;
};
FreeAddressTable FreeTable;
/// Scans share FreeTable, so a second scan waits here for the first.
std::mutex g_scanLock;

/// What decides that an address is held, apart from its own probe.
class HeldAddresses {
  public:
    HeldAddresses(platform::ArpService& arp, const LocalInterface& local) : m_arp(arp), m_local(local) {
        const std::vector<Ipv4Address> own = arp.ownAddresses();
        m_own.insert(own.begin(), own.end());
    }
    /// Linux does not answer its own raw request, so the PC's addresses are never asked for.
    bool own(Ipv4Address address) const { return m_own.count(address) > 0; }
    /// Read once the probes are over, so that late answers and the kernel's table count too.
    bool held(Ipv4Address address, platform::ArpSession& session) {
        if (!m_reachable) {
            const std::vector<Ipv4Address> reachable = m_arp.reachableNeighbours(m_local);
            m_reachable.emplace(reachable.begin(), reachable.end());
        }
        return own(address) || session.heard(address) || m_reachable->count(address) > 0;
    }

  private:
    platform::ArpService& m_arp;
    const LocalInterface& m_local;
    std::set<Ipv4Address> m_own;
    std::optional<std::set<Ipv4Address>> m_reachable;
};

struct ScanContext {
    platform::ArpSession& session;
    const HeldAddresses& held;
    const std::function<void(int, int)>& progress;
    /// Guards the appends to FreeTable; exists from its reset to the end of the waits.
    std::optional<std::mutex> criticalSection;
    std::mutex progressLock;
    int ended = 0;
    int failed = 0;  ///< probes that could not be carried out (under criticalSection)

    void probeEnded() {
        const std::lock_guard<std::mutex> lock(progressLock);
        ++ended;
        if (progress) progress(ended, kHosts);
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
        result = scan.held.own(*target) ? ArpResult::Answered : scan.session.sendArp(*target);
    // Only an unanswered probe lists its address; one that failed says nothing about it.
    if (result == ArpResult::NoAnswer) {
        const std::lock_guard<std::mutex> lock(*scan.criticalSection);
        std::snprintf(FreeTable.slots[FreeTable.count], kTableSlotSize, "%s", probe.address);
        ++FreeTable.count;
    } else if (result == ArpResult::Failed) {
        const std::lock_guard<std::mutex> lock(*scan.criticalSection);
        ++scan.failed;
    }
    scan.probeEnded();
    return 0;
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

FreeScanResult scanFreeAddresses(const FreeScanOptions& options) {
    const std::lock_guard<std::mutex> oneAtATime(g_scanLock);
    FreeScanResult result;
    Network& network = systemNetwork();
    const std::optional<LocalInterface> local = lookUpLocalSide(network, options.local, result.status);
    if (!local) return result;
    result.local = *local;
    platform::ArpService& arp = platform::systemArp();
    const std::unique_ptr<platform::ArpSession> session = arp.open(*local, options.backend);
    if (!session) {
        result.status = Status::StartupFailed;
        result.arpUnavailable = true;
        return result;
    }
    result.backendUsed = session->backend();

    HeldAddresses held(arp, *local);
    ScanContext scan{*session, held, options.progress, {}, {}, 0};
    char prefix[12];  // "255.255.255" at most
    std::snprintf(prefix, sizeof prefix, "%u.%u.%u", local->address.octets[0], local->address.octets[1],
                  local->address.octets[2]);

    FreeTable.count = 0;
    scan.criticalSection.emplace();
    std::array<ProbeParameter, kHosts> parameters;
    std::vector<std::unique_ptr<platform::Thread>> threads(kHosts);
    Clock& clock = systemClock();
    platform::ThreadService& threadService = platform::systemThreads();
    // Each start waits 1 ms from the one before, not from the end of starting it, so that the
    // time a start takes does not add up over 254 of them.
    Clock::TimePoint lastStart = clock.now();
    for (int n = 1; n <= kHosts; ++n) {
        ProbeParameter& parameter = parameters[n - 1];
        parameter.scan = &scan;
        std::snprintf(parameter.address, kParameterSize, "%s.%d", prefix, n);
        clock.sleepUntil(lastStart + kStartSpacing);
        lastStart = clock.now();
        threads[n - 1] = threadService.start(&ArpProbeThread, &parameter);
        if (!threads[n - 1]) scan.probeEnded();  // never probed, so never listed
    }
    const std::span<const std::unique_ptr<platform::Thread>> all(threads);
    for (std::size_t first = 0; first < all.size(); first += kWaitGroup)
        platform::waitForAll(all.subspan(first, std::min(kWaitGroup, all.size() - first)));
    scan.criticalSection.reset();
    if (scan.failed > 0) {  // a silent failure must not read as "nobody answered"
        result.status = Status::StartupFailed;
        result.arpUnavailable = true;
        result.systemError = session->failure();
        return result;
    }

    for (int slot = 0; slot < FreeTable.count; ++slot) {
        const std::optional<Ipv4Address> address = Ipv4Address::parse(FreeTable.slots[slot]);
        if (address && !held.held(*address, *session)) result.freeAddresses.push_back(*address);
    }
    return result;
}

}  // namespace quorvex
