// A scripted ARP service: which host numbers answer, fail or are otherwise known as held, hosts
// that answer single questions after a delay on the test's clock, the order in which silent
// probes end, a log of every single question with its time, what became of the link, a thread
// service that refuses chosen starts, and a test fixture whose operations run on them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "exported_services.h"
#include "fake_network.h"
#include "free_table.h"
#include "platform/arp.h"
#include "platform/threads.h"
#include "quorvex/conflict.h"
#include "quorvex/free_scan.h"
#include "quorvex/services.h"

namespace quorvex::testing {

constexpr Ipv4Address host(int number) {
    return Ipv4Address{{203, 0, 113, static_cast<std::uint8_t>(number)}};
}

class ScriptedArp final : public platform::ArpService {
  public:
    // The script (host numbers of 203.0.113.0/24).
    std::set<int> answering;
    std::set<int> failing;
    std::set<int> unsendable;                 ///< no question for them can be sent
    std::set<int> heardDuringScan;            ///< silent to their own probe, but heard from by the session
    std::set<int> reachable;                  ///< held by the kernel's neighbour table
    std::map<int, MacAddress> neighbourMacs;  ///< the hardware address of a reachable entry
    std::vector<Ipv4Address> own{host(10)};
    bool failOpen = false;
    /// Silent probes that end in this order, after every other probe has ended; feed
    /// probesEnded() from the scan's progress callback.
    std::vector<int> finishOrder;
    std::chrono::milliseconds probeTime{0};
    /// What single questions see: the claims of each host number, and whether sending fails.
    std::map<int, std::vector<platform::ArpClaim>> claimsOf;
    /// Claims that show only from this time of the test's clock on (a host that begins to probe).
    std::map<int, Clock::TimePoint> claimsFrom;
    /// Frames about each host number whose Ethernet source differed from their sender.
    std::map<int, platform::ArpSession::Suspicious> suspiciousOf;
    bool askFails = false;
    /// What the session says became of its interface once the probes are over.
    platform::LinkChange linkChange = platform::LinkChange::None;
    /// Hosts (any address) that answer every single question the given time after it: heard
    /// once the answer to one of them is due by the test's clock.
    std::map<Ipv4Address, std::chrono::milliseconds> answersAfter;
    /// Of those hosts, the questions (0-based, in the order they were asked) whose answer is lost.
    std::map<Ipv4Address, std::set<int>> answersLost;

    // What the scan did.
    std::vector<int> probed;
    std::vector<std::pair<int, platform::ArpQuestionKind>> asked;  ///< single questions, in order
    struct SentQuestion {
        Ipv4Address address;
        Clock::TimePoint at;  ///< by the test's clock, when the question went out
    };
    std::vector<SentQuestion> sent;  ///< every single question that went out, in order
    int sessionsOpened = 0;
    int maxOpenAtOnce = 0;
    ArpBackend askedFor = ArpBackend::Automatic;

    void probesEnded(int count) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = count;
        m_turn.notify_all();
    }

    std::unique_ptr<platform::ArpSession> open(const LocalInterface&, ArpBackend backend,
                                               Clock& clock) override;
    std::vector<Ipv4Address> ownAddresses() override { return own; }
    std::vector<Ipv4Address> reachableNeighbours(const LocalInterface&) override {
        std::vector<Ipv4Address> out;
        for (int n : reachable)
            out.push_back(host(n));
        return out;
    }

    std::optional<MacAddress> neighbourHardware(const LocalInterface&, Ipv4Address address) override {
        for (const auto& [number, mac] : neighbourMacs)
            if (host(number) == address) return mac;
        return std::nullopt;
    }

  private:
    friend class ScriptedSession;
    std::mutex m_mutex;
    std::condition_variable m_turn;
    int m_ended = 0;
    int m_open = 0;
};

class ScriptedSession final : public platform::ArpSession {
  public:
    ScriptedSession(ScriptedArp& arp, ArpBackend backend, Clock& clock)
        : ArpSession(clock), m_arp(arp), m_backend(backend), m_clock(clock) {
        const std::lock_guard<std::mutex> lock(m_arp.m_mutex);
        ++m_arp.sessionsOpened;
        m_arp.maxOpenAtOnce = std::max(m_arp.maxOpenAtOnce, ++m_arp.m_open);
    }
    ~ScriptedSession() override {
        const std::lock_guard<std::mutex> lock(m_arp.m_mutex);
        --m_arp.m_open;
    }
    ArpBackend backend() const override { return m_backend; }

    platform::ArpResult sendArp(Ipv4Address destination) override {
        const int n = destination.octets[3];
        if (m_arp.probeTime.count() > 0) std::this_thread::sleep_for(m_arp.probeTime);
        std::unique_lock<std::mutex> lock(m_arp.m_mutex);
        m_arp.probed.push_back(n);
        const auto& order = m_arp.finishOrder;
        if (const auto at = std::find(order.begin(), order.end(), n); at != order.end()) {
            const int before = 254 - static_cast<int>(order.size()) + static_cast<int>(at - order.begin());
            m_arp.m_turn.wait(lock, [&] { return m_arp.m_ended >= before; });
        }
        if (m_arp.answering.count(n)) return platform::ArpResult::Answered;
        if (m_arp.failing.count(n)) return platform::ArpResult::Failed;
        if (m_arp.unsendable.count(n)) return platform::ArpResult::NotSent;
        return platform::ArpResult::NoAnswer;
    }

    bool heard(Ipv4Address address) override {
        const std::lock_guard<std::mutex> lock(m_arp.m_mutex);
        const int n = address.octets[3];
        if (m_arp.answersAfter.count(address)) return firstAnswer(address).has_value();
        return m_arp.answering.count(n) || m_arp.heardDuringScan.count(n);
    }

    std::optional<Clock::TimePoint> heardAt(Ipv4Address address) override {
        const std::lock_guard<std::mutex> lock(m_arp.m_mutex);
        return firstAnswer(address);
    }

    platform::LinkChange linkChange() override {
        const std::lock_guard<std::mutex> lock(m_arp.m_mutex);
        return m_arp.linkChange;
    }

    /// A host of answersAfter claims its address once one of its answers is due.
    std::vector<platform::ArpClaim> claims(Ipv4Address address) override {
        const std::lock_guard<std::mutex> lock(m_arp.m_mutex);
        const auto found = m_arp.claimsOf.find(address.octets[3]);
        if (found == m_arp.claimsOf.end()) return {};
        if (m_arp.answersAfter.count(address) && !firstAnswer(address)) return {};
        if (const auto from = m_arp.claimsFrom.find(address.octets[3]);
            from != m_arp.claimsFrom.end() && m_clock.now() < from->second)
            return {};
        return found->second;
    }

    Suspicious suspicious(Ipv4Address address) override {
        const std::lock_guard<std::mutex> lock(m_arp.m_mutex);
        const auto found = m_arp.suspiciousOf.find(address.octets[3]);
        return found == m_arp.suspiciousOf.end() ? Suspicious{} : found->second;
    }

  protected:
    bool sendQuestion(Ipv4Address destination, platform::ArpQuestionKind kind) override {
        const std::lock_guard<std::mutex> lock(m_arp.m_mutex);
        if (m_backend == ArpBackend::KernelNeighbour || m_arp.askFails) return false;
        if (m_arp.failing.count(destination.octets[3]) || m_arp.unsendable.count(destination.octets[3]))
            return false;
        m_arp.asked.emplace_back(destination.octets[3], kind);
        m_arp.sent.push_back({destination, m_clock.now()});
        return true;
    }

  private:
    /// When the first answer of a host of answersAfter came, if one is due by now.
    std::optional<Clock::TimePoint> firstAnswer(Ipv4Address address) {
        const auto late = m_arp.answersAfter.find(address);
        if (late == m_arp.answersAfter.end()) return std::nullopt;
        const std::set<int>& lost = m_arp.answersLost[address];
        const Clock::TimePoint now = m_clock.now();
        std::optional<Clock::TimePoint> first;
        int question = 0;
        for (const ScriptedArp::SentQuestion& q : m_arp.sent) {
            if (q.address != address) continue;
            const Clock::TimePoint due = q.at + late->second;
            if (!lost.count(question++) && due <= now && (!first || due < *first)) first = due;
        }
        return first;
    }

    ScriptedArp& m_arp;
    ArpBackend m_backend;
    Clock& m_clock;
};

inline std::unique_ptr<platform::ArpSession> ScriptedArp::open(const LocalInterface&, ArpBackend backend,
                                                               Clock& clock) {
    askedFor = backend;
    if (failOpen) return nullptr;
    return std::make_unique<ScriptedSession>(
        *this, backend == ArpBackend::Automatic ? ArpBackend::RawSocket : backend, clock);
}

/// The system's threads, except that the starts with the given indices (0-based) fail.
class RefusingThreads final : public platform::ThreadService {
  public:
    explicit RefusingThreads(std::set<int> refused) : m_refused(std::move(refused)) {}
    std::unique_ptr<platform::Thread> start(platform::ThreadRoutine routine, void* parameter) override {
        if (m_refused.count(m_starts++)) return nullptr;
        return platform::startSystemThread(routine, parameter);
    }

  private:
    std::set<int> m_refused;
    int m_starts = 0;
};

/// A test over the scripted ARP service and the fake transport. Its operations, called by their
/// own names, run on the test's services: `net`, and `arp` unless a case chose other ARP or
/// threads with the use* calls; so does the exported class, from SetUp to TearDown.
class ScriptedArpTest : public ::testing::Test {
  protected:
    void SetUp() override { exportServices(); }
    void TearDown() override { setExportedServices(nullptr); }

    /// The services the next operations run on.
    Services services() { return {net, net.clock, *m_arp, *m_threads}; }
    void useArp(platform::ArpService& service) {
        m_arp = &service;
        exportServices();
    }
    void useThreads(platform::ThreadService& threads) {
        m_threads = &threads;
        exportServices();
    }

    FreeScanResult scanFreeAddresses(const FreeScanOptions& options) {
        return quorvex::scanFreeAddresses(services(), options);
    }
    FreeScanResult scanFreeTable(const FreeScanOptions& options) {
        return quorvex::scanFreeTable(services(), options);
    }
    ConflictProbeResult probeAddressConflicts(const std::vector<Ipv4Address>& targets,
                                              const ConflictProbeOptions& options) {
        return quorvex::probeAddressConflicts(services(), targets, options);
    }

    FakeNetwork net;
    ScriptedArp arp;

  private:
    void exportServices() {
        const Services chosen = services();
        setExportedServices(&chosen);
    }

    platform::ArpService* m_arp = &arp;
    platform::ThreadService* m_threads = &systemServices().threads;
};

}  // namespace quorvex::testing
