// Raw ARP: broadcast requests with the PC's own hardware and protocol address on an AF_PACKET
// socket of the PC's interface; one receiver thread per session notes every address that any
// ARP frame shows in use, and the probes wait for theirs.
//
// The schedule of one blocking probe (sendArp, the exported class's probe threads): a request
// every 150 ms while the patience (1.3 s from the first request actually sent) runs, so a host
// that answers 1.2 s late is still waited for. A quick host gets up to nine chances: with a share
// p of ARP frames lost at random, one request and its answer both pass with (1-p)^2, so at p = 0.2
// a quick host is missed with 0.36^9 = 1e-4 per probe; answers that come after the probe has
// ended still count until the scan reads the session. Every request waits for its slot of the
// session's pacer, so 254 probe threads together send no more than the session's frame rate.
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/arp_frame.h"
#include "platform/interfaces.h"
#include "platform/linux/arp_linux.h"
#include "platform/linux/link_watch_linux.h"
#include "platform/threads.h"

namespace quorvex::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kResendInterval = 150ms;
/// Failed sends are retried; when none has gone out by then the probe gives up without a verdict.
constexpr std::chrono::milliseconds kGiveUpAfter = kArpPatience;
constexpr int kReceiveQueueBytes = 1 << 20;
/// Bounds on what the session remembers of claims, whatever a host on the link sends.
constexpr std::size_t kMaxClaimedAddresses = 4096;
constexpr std::size_t kMaxClaimsPerAddress = 8;

class RawArpSession final : public ArpSession {
  public:
    RawArpSession(Clock& clock, int socket, int wake, const LocalInterface& local, MacAddress mac)
        : ArpSession(clock),
          m_clock(clock),
          m_socket(socket),
          m_wake(wake),
          m_index(local.index),
          m_address(local.address),
          m_mac(mac),
          m_link(local.index, local.address) {}

    ~RawArpSession() override {
        if (m_receiver) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
            m_receiver->join();
        }
        close(m_wake);
        close(m_socket);
    }

    bool startReceiver() {
        m_receiver = startSystemThread(&RawArpSession::receiverThread, this);
        return m_receiver != nullptr;
    }

    ArpBackend backend() const override { return ArpBackend::RawSocket; }

    ArpResult sendArp(Ipv4Address destination) override {
        using SteadyClock = std::chrono::steady_clock;
        const auto started = SteadyClock::now();
        std::optional<SteadyClock::time_point> firstSent;
        auto nextSend = started;
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto answered = [&] { return m_heard.count(destination) > 0; };
        while (!answered()) {
            const auto now = SteadyClock::now();
            if (firstSent && now >= *firstSent + kArpPatience) return ArpResult::NoAnswer;
            if (!firstSent && now >= started + kGiveUpAfter) return ArpResult::NotSent;
            if (now >= nextSend) {
                lock.unlock();
                const bool sent = ask(destination, ArpQuestionKind::Request);
                const auto sentAt = SteadyClock::now();  // after the wait for the pacer's slot
                lock.lock();
                if (sent && !firstSent) firstSent = sentAt;
                nextSend = sentAt + kResendInterval;
            }
            auto wake = nextSend;
            if (firstSent) wake = std::min(wake, *firstSent + kArpPatience);
            m_changed.wait_until(lock, wake, answered);
        }
        return ArpResult::Answered;
    }

    bool heard(Ipv4Address address) override {
        drain();  // frames still queued count too, however busy the receiver is
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard.count(address) > 0;
    }

    std::optional<Clock::TimePoint> heardAt(Ipv4Address address) override {
        drain();
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_heard.find(address);
        if (found == m_heard.end()) return std::nullopt;
        return found->second;
    }

    LinkChange linkChange() override { return m_link.change(); }

    std::vector<ArpClaim> claims(Ipv4Address address) override {
        drain();
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_claims.find(address);
        return found == m_claims.end() ? std::vector<ArpClaim>{} : found->second;
    }

  protected:
    bool sendQuestion(Ipv4Address destination, ArpQuestionKind kind) override {
        const auto packet = arp::encodeRequest(
            m_mac, kind == ArpQuestionKind::Probe ? Ipv4Address{} : m_address, destination);
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(ETH_P_ARP);
        to.sll_ifindex = m_index;
        to.sll_halen = 6;
        std::memcpy(to.sll_addr, arp::kBroadcastMac.bytes.data(), 6);
        return sendto(m_socket, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to) == static_cast<ssize_t>(packet.size());
    }

  private:
    static unsigned receiverThread(void* self) {
        static_cast<RawArpSession*>(self)->receive();
        return 0;
    }

    void receive() {
        pollfd watch[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
        for (;;) {
            if (poll(watch, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (watch[1].revents) return;
            drain();
        }
    }

    /// Reads every queued frame without blocking.
    void drain() {
        const std::lock_guard<std::mutex> lock(m_reading);
        for (;;) {
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t length = recvfrom(m_socket, m_frame, sizeof m_frame, MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 0) return;
            if (from.sll_pkttype == PACKET_OUTGOING) continue;
            const std::optional<arp::Packet> packet =
                arp::decode({m_frame, static_cast<std::size_t>(length)});
            if (!packet) continue;
            // A sender address of zero is a host probing for an address it does not hold yet:
            // not held, but wanted.
            const bool probe = packet->senderAddress.isZero();
            if (probe && packet->senderMac == m_mac) continue;
            const Ipv4Address about = probe ? packet->targetAddress : packet->senderAddress;
            // A frame whose Ethernet source is not the hardware address it claims for is no
            // host's own word: anyone can write such a frame. It still shows the address in use
            // (heard), but it is nobody's claim.
            if (from.sll_halen != 6 || std::memcmp(from.sll_addr, packet->senderMac.bytes.data(), 6) != 0) {
                noteSuspicious(about, packet->senderMac, probe);
                continue;
            }
            note(about, {packet->senderMac, probe});
        }
    }

    Suspicious suspicious(Ipv4Address address) override {
        drain();
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_suspicious.find(address);
        return found == m_suspicious.end() ? Suspicious{} : found->second;
    }

    void noteSuspicious(Ipv4Address address, const MacAddress& sender, bool probe) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!probe && m_heard.emplace(address, m_clock.now()).second) m_changed.notify_all();
        if (m_suspicious.size() >= kMaxClaimedAddresses && !m_suspicious.count(address)) return;
        Suspicious& seen = m_suspicious[address];
        ++seen.frames;
        if (seen.senders.size() < kMaxClaimsPerAddress &&
            std::find(seen.senders.begin(), seen.senders.end(), sender) == seen.senders.end())
            seen.senders.push_back(sender);
    }

    void note(Ipv4Address address, const ArpClaim& claim) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!claim.probe && m_heard.emplace(address, m_clock.now()).second) m_changed.notify_all();
        if (m_claims.size() >= kMaxClaimedAddresses && !m_claims.count(address)) return;
        std::vector<ArpClaim>& seen = m_claims[address];
        if (seen.size() < kMaxClaimsPerAddress && std::find(seen.begin(), seen.end(), claim) == seen.end())
            seen.push_back(claim);
    }

    Clock& m_clock;
    const int m_socket;
    const int m_wake;
    const int m_index;
    const Ipv4Address m_address;
    const MacAddress m_mac;
    LinkWatch m_link;
    std::mutex m_reading;
    std::uint8_t m_frame[1500];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    /// Every address seen held, with when it was first seen (the receiver reads frames as they come).
    std::map<Ipv4Address, Clock::TimePoint> m_heard;
    std::map<Ipv4Address, std::vector<ArpClaim>> m_claims;
    std::map<Ipv4Address, Suspicious> m_suspicious;
    std::unique_ptr<Thread> m_receiver;
};

}  // namespace

std::unique_ptr<ArpSession> openRawArpSession(const LocalInterface& local, Clock& clock) {
    const std::optional<MacAddress> mac = hardwareAddress(local.name);
    if (!mac || local.index <= 0) return nullptr;
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP));
    if (fd < 0) return nullptr;
    // Our own requests would otherwise come back to us, thousands per scan.
    const int on = 1;
    setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &on, sizeof on);
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kReceiveQueueBytes, sizeof kReceiveQueueBytes) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveQueueBytes, sizeof kReceiveQueueBytes);
    sockaddr_ll bound{};
    bound.sll_family = AF_PACKET;
    bound.sll_protocol = htons(ETH_P_ARP);
    bound.sll_ifindex = local.index;
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        if (wake >= 0) close(wake);
        close(fd);
        return nullptr;
    }
    auto session = std::make_unique<RawArpSession>(clock, fd, wake, local, *mac);
    if (!session->startReceiver()) return nullptr;
    return session;
}

}  // namespace quorvex::platform
