#include "exchange.h"

#include <algorithm>
#include <array>
#include <string>

#include "datagrams.h"
#include "platform/frame_pacer.h"

namespace quorvex {

BroadcastSession::~BroadcastSession() {
    m_socket.reset();
    if (m_started) m_network.cleanup();
}

Status BroadcastSession::fail(Status status) {
    if (m_socket) m_systemError = m_socket->lastError();
    return status;
}

Status BroadcastSession::open(const LocalSide& side, std::uint16_t localPort) {
    if (!m_network.startup()) return Status::StartupFailed;
    m_started = true;
    m_socket = m_network.openUdp();
    if (!m_socket) return Status::SocketFailed;
    if (!m_socket->enableBroadcast()) return fail(Status::BroadcastFailed);
    const std::optional<LocalInterface> local = m_network.localInterface(side);
    if (!local) return Status::NoLocalAddress;
    m_local = *local;
    m_socket->setNonBlocking();  // reads never block anyway; a failure here changes nothing
    if (!m_socket->bind(m_local.address, localPort)) return fail(Status::BindFailed);
    return Status::Ok;
}

SendPacer::SendPacer(Clock& clock, int perSecond) : m_clock(clock) {
    // The ARP frames' spacing rule, spare included: a datagram that leaves late must not let
    // the datagrams of some 100 ms exceed the rate.
    if (perSecond > 0)
        m_interval = std::chrono::duration_cast<Clock::Duration>(platform::paceSpacing(perSecond));
}

void SendPacer::awaitSlot() {
    if (m_interval == Clock::Duration::zero()) return;
    const Clock::TimePoint now = m_clock.now();
    // A late slot is not made up by a burst: the next one counts from now.
    if (!m_next || *m_next < now) m_next = now;
    m_clock.sleepUntil(*m_next);
    // The next slot counts from when this send really goes: a wake-up that came late (a loaded
    // machine's sleeps overrun by milliseconds) must not crowd the next send against this one.
    *m_next = std::max(*m_next, m_clock.now()) + m_interval;
}

Status BroadcastSession::sendCopies(std::span<const std::uint8_t> datagram, int copies,
                                    std::uint16_t devicePort, SendPacer* pacer) {
    bool lastSent = true;
    for (int copy = 0; copy < copies; ++copy) {
        if (pacer) pacer->awaitSlot();
        lastSent = m_socket->sendTo(datagram, kLimitedBroadcast, devicePort);
    }
    return lastSent ? Status::Ok : fail(Status::SendFailed);
}

void countSkipped(ListenReport& report, ListenReport::Skip kind, Ipv4Address source) {
    for (ListenReport::Skipped& entry : report.skipped) {
        if (entry.kind == kind && entry.source == source) {
            ++entry.count;
            return;
        }
    }
    // A flood from forged senders must not grow the report without bound.
    const auto senders = static_cast<std::size_t>(
        std::count_if(report.skipped.begin(), report.skipped.end(),
                      [&](const ListenReport::Skipped& e) { return e.kind == kind && !e.source.isZero(); }));
    if (senders >= ListenReport::kMaxSkipSenders) source = Ipv4Address{};
    for (ListenReport::Skipped& entry : report.skipped) {
        if (entry.kind == kind && entry.source == source) {
            ++entry.count;
            return;
        }
    }
    report.skipped.push_back({kind, source, 1});
}

ListenEnd listenForAnswers(BroadcastSession& session, Network& network, Clock& clock,
                           std::chrono::milliseconds window, ListenReport& report,
                           const std::function<void(std::span<const std::uint8_t>, Ipv4Address)>& onAnswer) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    UdpSocket& socket = session.socket();
    const Clock::TimePoint deadline = clock.now() + window;
    const Clock::TimePoint drainEnd = deadline + kDrainLimit;
    const auto remaining = [&] {
        const auto left = duration_cast<milliseconds>(deadline - clock.now());
        return left.count() > 0 ? left : milliseconds(0);
    };
    std::array<std::uint8_t, wire::kMaxAnswerSize> buffer{};
    ListenEnd end = ListenEnd::Drained;
    for (;;) {
        const Received got = socket.receiveFrom(buffer);
        if (got.kind == Received::Kind::TimedOut) {
            network.trace("**************recvfrom timeout**************\n");
            continue;
        }
        if (got.kind == Received::Kind::QueueEmpty) {
            const milliseconds left = remaining();
            if (left.count() == 0) break;
            socket.waitReadable(left);
            continue;
        }
        if (got.kind == Received::Kind::Failed) {
            end = ListenEnd::ReadError;
            break;
        }
        if (got.kind == Received::Kind::Oversize || got.length == 0) {
            // One forged datagram must not end the reading and hide every answer behind it.
            const bool empty = got.kind != Received::Kind::Oversize;
            countSkipped(report, empty ? ListenReport::Skip::Empty : ListenReport::Skip::Oversize,
                         got.source);
            network.trace(
                "**************skipped " +
                (empty ? std::string("empty datagram") : std::to_string(got.length) + "-byte datagram") +
                " from " + got.source.toString() + " **************\n");
        } else {
            onAnswer(std::span<const std::uint8_t>(buffer.data(), got.length), got.source);
        }
        if (clock.now() >= drainEnd) {
            end = ListenEnd::CutShort;
            report.cutShort = true;
            break;
        }
    }
    // Whatever ended the reading, the call keeps its listening window.
    if (const milliseconds left = remaining(); left.count() > 0) clock.sleepFor(left);
    return end;
}

}  // namespace quorvex
