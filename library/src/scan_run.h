// What the core scan and the exported class's scan share while they run: the lock that puts
// scans one after another, the open session, the progress, what the probes found, and the verdict
// that lists an address only when its probe ran to the end unanswered and nothing else shows it
// held.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/arp.h"
#include "platform/threads.h"
#include "quorvex/free_scan.h"

namespace quorvex {

/// The most handles one wait of the original service takes.
inline constexpr std::size_t kWaitGroup = 64;

/// Scans share FreeTable and the session's view of the link, so a second scan waits for the first.
extern std::mutex g_scanLock;

/// What decides that an address is held, apart from its own probe.
class HeldAddresses {
  public:
    HeldAddresses(platform::ArpService& arp, const LocalInterface& local);
    /// The PC's own addresses and the gateway are never asked for (Linux does not answer its
    /// own raw request) nor listed, whether or not they answer.
    bool excluded(Ipv4Address address) const { return m_excluded.count(address) > 0; }
    /// Read once the probes are over, so that late answers and the kernel's table count too.
    bool held(Ipv4Address address, platform::ArpSession& session);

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

/// The PC's side and an open session of the wanted backend; false with `result` saying why not.
std::unique_ptr<platform::ArpSession> openScan(const Services& services, const FreeScanOptions& options,
                                               FreeScanResult& result);

/// Waits for every started thread, kWaitGroup at a time.
void waitForProbeThreads(std::span<const std::unique_ptr<platform::Thread>> all);

/// Lists the unanswered addresses that nothing else shows held. A probe that did not run to its
/// end, or a link that went away meanwhile, fails the scan: silence then must not read as
/// "nobody answered".
void finishScan(const ProbeOutcome& outcome, platform::ArpSession& session, HeldAddresses& held,
                FreeScanResult& result);

/// Ok: the scanned addresses that are neither listed free nor excluded, each with the first MAC
/// heard answering or asking from it (a probe for it claims nothing yet).
void noteHeldAddresses(platform::ArpSession& session, const HeldAddresses& held, FreeScanResult& result);

}  // namespace quorvex
