// The confirmation: discovery rounds and ARP questions interleaved on one discovery socket and one
// ARP session, ending as soon as every printer sent is known. A printer that answers from its new
// address is asked after by ARP at once, while the others are still looked for.
#include "quorvex/confirmation.h"

#include <algorithm>
#include <array>
#include <memory>

#include "datagrams.h"
#include "exchange.h"
#include "platform/arp.h"
#include "session_claims.h"

namespace quorvex {
namespace {

using std::chrono::milliseconds;

// How often the ARP session's claims are looked at while answers are awaited.
constexpr milliseconds kArpPoll{10};
// Datagrams read in one pass before the ARP side gets its turn: a flood cannot starve it.
constexpr int kReadsPerPass = 256;

struct Tracking {
    bool found = false;   ///< answers discovery from its new address
    bool judged = false;  ///< ARP gave its verdict (or cannot give one)
    bool replied = false;
    bool asked = false;                        ///< an ARP question for its address went out
    std::optional<Clock::TimePoint> firstTry;  ///< the ARP patience counts from here
    Clock::TimePoint nextAsk{};
};

/// Whether more frames could still change the verdict on `claims`: only when nothing but the
/// printer's own answer is missing.
bool verdictOpen(const AddressClaims& claims, const MacAddress& mac) {
    return arpDoubt(claims, mac) == ConfirmDoubt::NoOwnAnswer;
}

/// The discovery socket; a port another program holds is tried again until the wait is over.
std::unique_ptr<BroadcastSession> openDiscovery(Network& network, Clock& clock,
                                                const ConfirmationOptions& options,
                                                ConfirmationResult& result) {
    const Clock::TimePoint giveUp = clock.now() + options.busyPortWait;
    for (;;) {
        auto session = std::make_unique<BroadcastSession>(network);
        result.status = session->open(options.local, kDiscoveryPort);
        if (result.status == Status::Ok) return session;
        result.systemError = session->systemError();
        if (result.status != Status::BindFailed || clock.now() >= giveUp) return nullptr;
        session.reset();
        clock.sleepFor(options.busyPortRetry);
    }
}

/// Moves `wake` earlier to `when`, or sets it.
void wakeBy(std::optional<Clock::TimePoint>& wake, Clock::TimePoint when) {
    wake = wake ? std::min(*wake, when) : when;
}

/// One confirmation under way: what is known of each target, and the discovery socket and the ARP
/// session it listens on.
struct Confirming {
    Confirming(const Services& s, const std::vector<ConfirmTarget>& t, const ConfirmationOptions& o);

    const Services& services;
    Network& network;
    Clock& clock;
    const std::vector<ConfirmTarget>& targets;
    const ConfirmationOptions& options;
    ConfirmationResult result;
    std::vector<Tracking> track;
    std::unique_ptr<BroadcastSession> discovery;
    std::unique_ptr<platform::ArpSession> arp;
    bool rawArp = false;
    const wire::InfoRequest request = wire::encodeInfoRequest();
    Clock::TimePoint roundEnd{};
    bool reading = true;

    ConfirmationResult run();

    bool sent(std::size_t i) const { return targets[i].sent; }
    ConfirmationResult settle();
    void discoveryFailed();
    void openArp();
    Status startRound();
    std::vector<std::size_t> missing() const;
    bool arpPending() const;
    void onAnswer(std::span<const std::uint8_t> datagram, Ipv4Address source);
    void readQueuedAnswers(std::array<std::uint8_t, wire::kMaxAnswerSize>& buffer);
    void judgeByArp(Clock::TimePoint& now, std::optional<Clock::TimePoint>& wake);
    void resendMissing(const std::vector<std::size_t>& stillMissing);
    void listen();
    void resolveByKernel();
};

Confirming::Confirming(const Services& s, const std::vector<ConfirmTarget>& t, const ConfirmationOptions& o)
    : services(s), network(s.network), clock(s.clock), targets(t), options(o), track(t.size()) {
    result.targets.resize(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        track[i].replied = targets[i].replied;
        result.targets[i].claims.address = targets[i].address;
    }
}

ConfirmationResult Confirming::run() {
    bool anySent = false;
    for (std::size_t i = 0; i < targets.size(); ++i)
        anySent = anySent || sent(i);
    if (!anySent) return settle();

    discovery = openDiscovery(network, clock, options, result);
    if (!discovery) {
        discoveryFailed();
        return settle();
    }
    result.local = discovery->local();
    openArp();

    if (startRound() != Status::Ok) {
        result.status = Status::SendFailed;
        result.systemError = discovery->systemError();
        discoveryFailed();
        return settle();
    }
    listen();
    if (!rawArp) resolveByKernel();
    return settle();
}

ConfirmationResult Confirming::settle() {
    for (std::size_t i = 0; i < targets.size(); ++i)
        settleConfirmation(result.targets[i], targets[i], track[i].found, track[i].replied);
    return result;
}

void Confirming::discoveryFailed() {
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (sent(i)) result.targets[i].doubt = ConfirmDoubt::DiscoveryFailed;
}

void Confirming::openArp() {
    // Raw ARP asks single questions and sees every answer as it comes; without it the kernel's
    // resolution runs once the discovery is over.
    arp = services.arp.open(result.local, options.backend, clock);
    rawArp = arp && arp->backend() == ArpBackend::RawSocket;
    if (arp) {
        arp->setFrameRate(options.frameRate);
        result.backendUsed = arp->backend();
    }
    if (!rawArp) arp.reset();
}

Status Confirming::startRound() {
    const Status status = discovery->sendCopies(request, options.copies, options.devicePort);
    roundEnd = clock.now() + options.roundWindow;
    ++result.rounds;
    return status;
}

std::vector<std::size_t> Confirming::missing() const {
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (sent(i) && !track[i].found) which.push_back(i);
    return which;
}

bool Confirming::arpPending() const {
    if (!rawArp) return false;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (track[i].found && !track[i].judged) return true;
    return false;
}

void Confirming::onAnswer(std::span<const std::uint8_t> datagram, Ipv4Address source) {
    const wire::InfoReply reply = wire::decodeInfoReply(datagram);
    const std::optional<MacAddress> mac = MacAddress::parse(reply.mac);
    if (!mac) return;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!sent(i) || track[i].found || targets[i].mac != *mac) continue;
        TargetConfirmation& confirmation = result.targets[i];
        // Whichever of its answers came first: another host may answer with its MAC too,
        // before it or after it, so an answer from the new address counts whenever it comes.
        if (confirmation.macText.empty()) confirmation.macText = reply.mac;
        confirmation.answersFrom = source;
        if (source != targets[i].address) continue;
        confirmation.macText = reply.mac;
        track[i].found = true;
        track[i].nextAsk = clock.now();
    }
}

/// Every queued answer, a bounded number at a time.
void Confirming::readQueuedAnswers(std::array<std::uint8_t, wire::kMaxAnswerSize>& buffer) {
    for (int reads = 0; reading && reads < kReadsPerPass; ++reads) {
        const Received got = discovery->socket().receiveFrom(buffer);
        if (got.kind == Received::Kind::TimedOut) continue;
        if (got.kind == Received::Kind::QueueEmpty) break;
        if (got.kind == Received::Kind::Failed) {
            reading = false;  // the rounds still run out; nothing more is heard
            break;
        }
        if (got.kind == Received::Kind::Oversize || got.length == 0) {
            countSkipped(result.listening,
                         got.kind == Received::Kind::Oversize ? ListenReport::Skip::Oversize
                                                              : ListenReport::Skip::Empty,
                         got.source);
            continue;
        }
        onAnswer(std::span<const std::uint8_t>(buffer.data(), got.length), got.source);
    }
}

/// ARP for every printer found: a verdict as soon as the frames give one.
void Confirming::judgeByArp(Clock::TimePoint& now, std::optional<Clock::TimePoint>& wake) {
    for (std::size_t i = 0; rawArp && i < targets.size(); ++i) {
        Tracking& t = track[i];
        if (!t.found || t.judged) continue;
        TargetConfirmation& confirmation = result.targets[i];
        AddressClaims claims;
        claims.address = targets[i].address;
        addSessionClaims(*arp, claims);
        if (!t.firstTry) t.firstTry = now;
        const bool patienceOver = now >= *t.firstTry + options.arpPatience;
        const bool open = verdictOpen(claims, targets[i].mac);
        if (!open || patienceOver) {
            confirmation.claims = claims;
            // silence to questions that never went out says nothing about the address
            confirmation.doubt =
                !open || t.asked ? arpDoubt(claims, targets[i].mac) : ConfirmDoubt::ArpFailed;
            t.judged = true;
            continue;
        }
        if (now >= t.nextAsk) {
            t.asked = arp->ask(targets[i].address, platform::ArpQuestionKind::Request) || t.asked;
            now = clock.now();
            t.nextAsk = now + options.arpSpacing;
        }
        wakeBy(wake, t.nextAsk);
        wakeBy(wake, *t.firstTry + options.arpPatience);
        wakeBy(wake, now + kArpPoll);
    }
}

/// Before a further round: the missing targets that have not replied are sent again.
void Confirming::resendMissing(const std::vector<std::size_t>& stillMissing) {
    if (options.resend && result.resends < options.maxResends) {
        std::vector<std::size_t> again;
        for (std::size_t i : stillMissing)
            if (!track[i].replied) again.push_back(i);
        if (!again.empty()) {
            ++result.resends;
            for (std::size_t i : options.resend(again))
                if (i < track.size()) track[i].replied = true;
        }
    }
}

/// Reads answers and asks ARP until every printer sent is known, or the rounds and the ARP
/// verdicts are over.
void Confirming::listen() {
    std::array<std::uint8_t, wire::kMaxAnswerSize> buffer{};
    for (;;) {
        readQueuedAnswers(buffer);
        Clock::TimePoint now = clock.now();
        std::optional<Clock::TimePoint> wake;
        judgeByArp(now, wake);

        std::vector<std::size_t> stillMissing = missing();
        if (stillMissing.empty() && !arpPending()) break;
        if (now >= roundEnd) {
            if (!stillMissing.empty() && result.rounds < options.rounds) {
                resendMissing(stillMissing);
                if (startRound() != Status::Ok) reading = false;
                continue;
            }
            if (!arpPending()) break;
        } else if (!stillMissing.empty()) {
            wakeBy(wake, roundEnd);
        }
        now = clock.now();
        const auto left = wake ? std::chrono::ceil<milliseconds>(*wake - now) : milliseconds(0);
        // a socket that failed to read may stay readable: wait by the clock then
        if (reading)
            discovery->socket().waitReadable(std::max(left, milliseconds(0)));
        else
            clock.sleepFor(std::max(left, milliseconds(1)));
    }
}

/// The kernel's resolution of every printer found, all at once.
void Confirming::resolveByKernel() {
    std::vector<std::size_t> asked;
    std::vector<Ipv4Address> addresses;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!track[i].found) continue;
        asked.push_back(i);
        addresses.push_back(targets[i].address);
    }
    if (!asked.empty()) {
        ConflictProbeOptions probe;
        probe.local = options.local;
        probe.backend = options.backend;
        probe.question = ArpQuestion::Request;
        probe.frameRate = options.frameRate;
        const ConflictProbeResult probed = probeAddressConflicts(services, addresses, probe);
        result.backendUsed = probed.backendUsed;
        judgeByProbe(result.targets, targets, asked, probed);
    }
}

}  // namespace

ConfirmationResult confirmAssignments(const std::vector<ConfirmTarget>& targets,
                                      const ConfirmationOptions& options) {
    return confirmAssignments(systemServices(), targets, options);
}

ConfirmationResult confirmAssignments(const Services& services, const std::vector<ConfirmTarget>& targets,
                                      const ConfirmationOptions& options) {
    return Confirming(services, targets, options).run();
}

}  // namespace quorvex
