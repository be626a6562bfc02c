// A scripted stand-in for the operating system's network services: datagrams arrive at set
// times on a fake clock, every step can be made to fail, and everything sent is recorded.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/arp.h"
#include "platform/threads.h"
#include "quorvex/network.h"
#include "quorvex/services.h"

namespace quorvex::testing {

using namespace std::chrono_literals;

class FakeClock final : public Clock {
  public:
    TimePoint now() override { return m_now; }
    void sleepFor(std::chrono::milliseconds duration) override { m_now += duration; }
    void sleepUntil(TimePoint when) override { advanceTo(when); }
    void advanceTo(TimePoint at) {
        if (at > m_now) m_now = at;
    }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - TimePoint{});
    }

  private:
    TimePoint m_now{};
};

/// One scripted arrival: a datagram, or an error the next read reports.
struct Arrival {
    std::chrono::milliseconds at{0};
    Received::Kind kind = Received::Kind::Datagram;
    std::string bytes;
    Ipv4Address source{{203, 0, 113, 50}};
};

inline Arrival datagramAt(std::chrono::milliseconds at, std::string bytes,
                          Ipv4Address source = Ipv4Address{{203, 0, 113, 50}}) {
    return {at, Received::Kind::Datagram, std::move(bytes), source};
}
inline Arrival errorAt(std::chrono::milliseconds at, Received::Kind kind) {
    return {at, kind, {}, {}};
}

struct SentDatagram {
    std::string bytes;
    Ipv4Address to;
    std::uint16_t port = 0;
    std::chrono::microseconds at{0};  ///< on the fake clock
};

struct FakeState {
    // Failure switches.
    bool failStartup = false;
    bool failSocket = false;
    bool failBroadcast = false;
    bool failBind = false;
    std::set<int> failSends;  ///< indices (0-based, over the whole call) of sends that fail
    std::optional<LocalInterface> local =
        LocalInterface{"eth0", 2, Ipv4Address{{203, 0, 113, 10}}, Ipv4Address{{255, 255, 255, 0}},
                       Ipv4Address{{203, 0, 113, 1}}};

    std::deque<Arrival> arrivals;
    /// Time each read takes: with arrivals closer together than this the queue never empties.
    std::chrono::microseconds readCost{0};

    // What the operation did.
    int startups = 0;
    int cleanups = 0;
    int socketsOpen = 0;
    int socketsOpened = 0;
    bool broadcastEnabled = false;
    std::optional<std::pair<Ipv4Address, std::uint16_t>> bound;
    std::vector<SentDatagram> sent;
    std::vector<std::string> trace;
    int reads = 0;
    std::vector<LocalSide> sidesAsked;  ///< every choice the operations resolved
};

class FakeSocket final : public UdpSocket {
  public:
    FakeSocket(FakeState& state, FakeClock& clock) : m_state(state), m_clock(clock) {
        ++m_state.socketsOpen;
        ++m_state.socketsOpened;
    }
    ~FakeSocket() override { --m_state.socketsOpen; }

    bool enableBroadcast() override { return m_state.broadcastEnabled = !m_state.failBroadcast; }
    bool setNonBlocking() override { return true; }
    bool bind(Ipv4Address address, std::uint16_t port) override {
        if (m_state.failBind) return false;
        m_state.bound = {address, port};
        return true;
    }
    bool sendTo(std::span<const std::uint8_t> datagram, Ipv4Address to, std::uint16_t port) override {
        const int index = m_sends++;
        if (m_state.failSends.count(index)) return false;
        m_state.sent.push_back(
            {std::string(datagram.begin(), datagram.end()), to, port,
             std::chrono::duration_cast<std::chrono::microseconds>(m_clock.now() - Clock::TimePoint{})});
        return true;
    }
    bool waitReadable(std::chrono::milliseconds timeout) override {
        const Clock::TimePoint limit = m_clock.now() + timeout;
        if (!m_state.arrivals.empty() && arrivalTime(m_state.arrivals.front()) <= limit) {
            m_clock.advanceTo(arrivalTime(m_state.arrivals.front()));
            return true;
        }
        m_clock.advanceTo(limit);
        return false;
    }
    Received receiveFrom(std::span<std::uint8_t> buffer) override {
        ++m_state.reads;
        m_clock.advanceTo(m_clock.now() + m_state.readCost);
        Received got;
        if (m_state.arrivals.empty() || arrivalTime(m_state.arrivals.front()) > m_clock.now()) {
            got.kind = Received::Kind::QueueEmpty;
            return got;
        }
        const Arrival next = m_state.arrivals.front();
        m_state.arrivals.pop_front();
        got.kind = next.kind;
        if (next.kind != Received::Kind::Datagram) return got;
        got.source = next.source;
        if (next.bytes.size() > buffer.size()) {  // as the platform reports an oversize datagram
            got.kind = Received::Kind::Oversize;
            got.length = next.bytes.size();
            return got;
        }
        std::copy(next.bytes.begin(), next.bytes.end(), buffer.begin());
        got.length = next.bytes.size();
        got.source = next.source;
        return got;
    }
    std::error_code lastError() const override { return {}; }

  private:
    static Clock::TimePoint arrivalTime(const Arrival& a) { return Clock::TimePoint{} + a.at; }

    FakeState& m_state;
    FakeClock& m_clock;
    int m_sends = 0;
};

/// ARP that asks nothing: no session opens, and the PC has no addresses.
class NoArp final : public platform::ArpService {
  public:
    std::unique_ptr<platform::ArpSession> open(const LocalInterface&, ArpBackend, Clock&) override {
        return nullptr;
    }
    std::vector<Ipv4Address> ownAddresses() override { return {}; }
    std::vector<Ipv4Address> reachableNeighbours(const LocalInterface&) override { return {}; }
};

class FakeNetwork final : public Network {
  public:
    FakeState state;
    FakeClock clock;

    /// Services that reach nothing of the system but its threads: this network, its clock, ARP
    /// that asks nothing.
    Services services() { return {*this, clock, m_noArp, systemServices().threads}; }

    bool startup() override {
        if (state.failStartup) return false;
        ++state.startups;
        return true;
    }
    void cleanup() override { ++state.cleanups; }
    std::unique_ptr<UdpSocket> openUdp() override {
        if (state.failSocket) return nullptr;
        return std::make_unique<FakeSocket>(state, clock);
    }
    std::optional<LocalInterface> localInterface(const LocalSide& side) override {
        state.sidesAsked.push_back(side);
        return state.local;
    }
    void trace(std::string_view line) override { state.trace.emplace_back(line); }

    /// Every start-up was ended and every socket closed.
    bool balanced() const { return state.startups == state.cleanups && state.socketsOpen == 0; }

  private:
    NoArp m_noArp;
};

/// An information reply as printers send it: MAC text, 12 bytes with a zero, serial, trailer.
inline std::string infoReply(const std::string& mac, const std::string& serial) {
    std::string reply = mac.substr(0, 17);
    reply.resize(17, '\0');
    reply += std::string("\x01\x02\0\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
    reply += serial;
    reply.resize(39, '\0');
    reply += "trailer";
    return reply;
}

}  // namespace quorvex::testing
