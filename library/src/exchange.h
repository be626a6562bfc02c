// What discovery and assignment share: the broadcast socket set-up in its fixed order of
// failing steps, sending the copies of a request, and the listening window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "quorvex/discovery.h"
#include "quorvex/network.h"
#include "quorvex/status.h"

namespace quorvex {

/// Spreads sends evenly: at most `perSecond` a second in any stretch of time, each one at its own
/// slot on `clock` (the first at once; platform::paceSpacing apart). A rate of 0 or less paces nothing.
class SendPacer {
  public:
    SendPacer(Clock& clock, int perSecond);
    /// Waits for the next send's slot.
    void awaitSlot();

  private:
    Clock& m_clock;
    Clock::Duration m_interval{};
    std::optional<Clock::TimePoint> m_next;
};

/// The socket services and the broadcast socket of one operation; closes and ends both on
/// every return.
class BroadcastSession {
  public:
    explicit BroadcastSession(Network& network) : m_network(network) {}
    ~BroadcastSession();
    BroadcastSession(const BroadcastSession&) = delete;
    BroadcastSession& operator=(const BroadcastSession&) = delete;

    /// Start-up, socket, broadcast, the PC's side, non-blocking mode, bind: the first failing
    /// step's status.
    Status open(const LocalSide& side, std::uint16_t localPort);
    /// Sends `copies` copies, back to back or each at the pacer's next slot; only the last
    /// one's failure counts.
    Status sendCopies(std::span<const std::uint8_t> datagram, int copies, std::uint16_t devicePort,
                      SendPacer* pacer = nullptr);

    UdpSocket& socket() { return *m_socket; }
    const LocalInterface& local() const { return m_local; }
    std::error_code systemError() const { return m_systemError; }

  private:
    Status fail(Status status);

    Network& m_network;
    bool m_started = false;
    std::unique_ptr<UdpSocket> m_socket;
    LocalInterface m_local;
    std::error_code m_systemError;
};

enum class ListenEnd {
    Drained,    ///< the window is over and the queue is empty
    CutShort,   ///< answers kept arriving until the drain limit after the window
    ReadError,  ///< a read failed with an error other than the time-out
};

/// Counts a datagram that cannot be an answer in `report`, per kind and sender (bounded).
void countSkipped(ListenReport& report, ListenReport::Skip kind, Ipv4Address source);

/// Reads answers while the window runs and then until the queue is empty, but never longer
/// than kDrainLimit past the window, so that a flood cannot hold the call. Zero-length and
/// oversize datagrams are skipped and counted in `report`. The call lasts at least the window
/// whatever ends the reading. `onAnswer` gets each other datagram.
ListenEnd listenForAnswers(BroadcastSession& session, Network& network, Clock& clock,
                           std::chrono::milliseconds window, ListenReport& report,
                           const std::function<void(std::span<const std::uint8_t>, Ipv4Address)>& onAnswer);

/// The keys of the answers stored so far, for the repeat check in constant time.
class AnswerKeys {
  public:
    /// True when `key` is new (and now known).
    bool insert(std::string_view key) { return m_keys.emplace(key).second; }
    bool contains(std::string_view key) const { return m_keys.count(std::string(key)) != 0; }

  private:
    std::unordered_set<std::string> m_keys;
};

}  // namespace quorvex
