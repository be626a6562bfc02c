// ARP on the PC's interface, for the free-address scan and the conflict probes: one blocking
// question per destination, single questions without waiting, and what the session saw.
//
// The patience rule every backend follows (the Windows one as far as SendARP lets it): a
// destination that answers up to kArpPatience after a question is held, and any ARP frame from
// an address seen while the session is open shows it held, answers to earlier questions
// included. A backend that cannot see frames (a blocking system call) waits at least
// kArpPatience per question instead.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/frame_pacer.h"
#include "quorvex/arp_backend.h"
#include "quorvex/arp_patience.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/network.h"

namespace quorvex::platform {

enum class ArpResult {
    Answered = 0,  ///< a host answered for the destination
    NoAnswer,      ///< every request went out and nobody answered: the address may be free
    Failed,        ///< the probe could not be carried out; nothing is known about the address
    NotSent,       ///< no request for the destination could be sent; nothing is known about it
};

/// What became of the session's interface while the session was open.
enum class LinkChange {
    None,
    Down,         ///< it went down or lost its link, if only for a moment
    AddressLost,  ///< it no longer held the PC's address, if only for a moment
};

/// How long a question is waited for in the free scan: the one answer patience of the probe and
/// the confirmation (embedded devices in power saving, busy switches and wireless bridges answer
/// a second or more after the question) and its margin.
inline constexpr std::chrono::milliseconds kArpPatience = arpWaitFor(kArpAnswerPatience);

enum class ArpQuestionKind {
    Probe,    ///< sender address 0: asks without claiming anything (IPv4 conflict detection)
    Request,  ///< from the PC's own address
};

/// A host seen claiming an address: it sent ARP from that address (an answer, a request, an
/// announcement), or it probed for it (it is about to take it).
struct ArpClaim {
    MacAddress hardware;
    bool probe = false;
    friend bool operator==(const ArpClaim&, const ArpClaim&) = default;
};

/// The questions of one operation on one interface. sendArp and ask are called from many
/// threads at once; every frame the session sends waits for its slot of the session's pacer
/// (kDefaultArpFrameRate unless set) on the operation's clock, so all threads together keep to
/// the rate.
class ArpSession {
  public:
    explicit ArpSession(Clock& clock) : m_pacer(clock, kDefaultArpFrameRate) {}
    virtual ~ArpSession() = default;
    virtual ArpBackend backend() const = 0;
    /// Blocks until the destination answered or the schedule of requests has run out.
    virtual ArpResult sendArp(Ipv4Address destination) = 0;
    /// Whether anything seen during the session showed the address as held: an answer to any
    /// request, a request the host sent itself, a reachable neighbour verdict.
    virtual bool heard(Ipv4Address address) = 0;
    /// When the session first saw the address held, on the operation's clock; none when it has
    /// not, or when the backend cannot tell when.
    virtual std::optional<Clock::TimePoint> heardAt(Ipv4Address) { return std::nullopt; }
    /// Sends one question, in its slot of the pacer, without waiting for an answer; false when it
    /// could not be sent, or when the backend cannot ask single questions (then only sendArp works).
    bool ask(Ipv4Address destination, ArpQuestionKind kind) {
        m_pacer.awaitSlot();
        return sendQuestion(destination, kind);
    }
    /// The hosts seen claiming the address during the session, each hardware address once per
    /// kind; empty when the backend cannot tell hardware addresses.
    virtual std::vector<ArpClaim> claims(Ipv4Address address) = 0;
    /// ARP frames about the address (from it, or probing for it) whose Ethernet source differed
    /// from the sender hardware address they name: kept out of claims(), counted here with the
    /// sender hardware addresses they named (each once, a few at most). Zero for a backend that
    /// cannot see frames.
    struct Suspicious {
        std::size_t frames = 0;
        std::vector<MacAddress> senders;
    };
    virtual Suspicious suspicious(Ipv4Address) { return {}; }
    /// The system's error of the last probe that could not be carried out, if it gave one.
    virtual std::error_code failure() const { return {}; }
    /// Whether the interface went down or lost the PC's address at any time since the session
    /// opened, up to now: answers of that time were lost, so silence then says nothing. A backend
    /// that cannot watch its interface says None.
    virtual LinkChange linkChange() { return LinkChange::None; }
    /// Frames a second the session sends at most from now on.
    void setFrameRate(int framesPerSecond) { m_pacer.setRate(framesPerSecond); }

  protected:
    /// The backend's own send of one question, right away.
    virtual bool sendQuestion(Ipv4Address destination, ArpQuestionKind kind) = 0;
    /// Waits for the slot of a frame the backend has the system send (a resolution it starts).
    void awaitFrameSlot() { m_pacer.awaitSlot(); }

  private:
    FramePacer m_pacer;
};

class ArpService {
  public:
    virtual ~ArpService() = default;
    /// A session of the wanted backend on the interface (Automatic: raw when the process may
    /// open a packet socket, else the kernel's neighbour resolution), pacing its frames on
    /// `clock`; null when none opens.
    virtual std::unique_ptr<ArpSession> open(const LocalInterface& local, ArpBackend backend,
                                             Clock& clock) = 0;
    /// Every IPv4 address of every interface of this PC.
    virtual std::vector<Ipv4Address> ownAddresses() = 0;
    /// Addresses the kernel's neighbour table holds as reachable (or permanent) on the interface.
    virtual std::vector<Ipv4Address> reachableNeighbours(const LocalInterface& local) = 0;
    /// The hardware address the kernel's neighbour table holds for `address` on the interface;
    /// none when it holds none (or the backend cannot tell).
    virtual std::optional<MacAddress> neighbourHardware(const LocalInterface& /*local*/,
                                                        Ipv4Address /*address*/) {
        return std::nullopt;
    }
};

}  // namespace quorvex::platform
