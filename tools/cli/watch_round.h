// The decisions of the watch, apart from the network, the clock and the output: which printers
// of a round are followed, who is left alone and why, who moves now and to which address, which
// address is passed over, and what a move's outcome leaves. Every decision comes back as values
// (the printers to move, the targets to probe, the events to say); the watch's loop runs the
// discovery, the probes and the moves, and writes the events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "apply.h"
#include "quorvex/discovery.h"
#include "quorvex/free_scan.h"
#include "quorvex/journal.h"
#include "quorvex/reservations.h"
#include "targets.h"
#include "watch.h"

namespace quorvex::cli {

/// Probes of one round: each one that finds an address held lets the next pool address be probed.
inline constexpr int kWatchProbesPerRound = 4;
/// Pool addresses probed beyond those a round needs: a held one then costs no second probe.
inline constexpr std::size_t kWatchSpareAddresses = 3;
/// Rounds between two reports of a condition that goes on (a failure, printers not followed).
inline constexpr std::uint64_t kWatchRepeatAfterRounds = 30;
/// Distinct warnings remembered, so that a flood of different ones cannot grow the watch.
inline constexpr std::size_t kWatchRememberedWarnings = 64;
/// Rounds a printer must answer discovery in, from the same MAC, before it is moved: a printer
/// plugged in is not in a hurry, and a host that invents a new printer for every request is
/// then never moved.
inline constexpr std::uint64_t kWatchSightingsBeforeMove = 2;
/// Rounds beyond its own that an address another host probes for is deferred at most: the
/// deferral lasts 1 to 1 + this many rounds, drawn from the run and the address, so that two
/// watches that hear each other's probes do not meet at the same address again in step.
inline constexpr std::uint64_t kWatchDeferralSpread = 2;

/// What a watch keeps to for its whole run: where printers may go and which ones it moves.
struct WatchRules {
    std::vector<Ipv4Address> pool;     ///< the addresses to give, lowest first
    std::optional<ScanTargets> range;  ///< --pool; none: the plan's addresses are the pool
    std::vector<Target> plan;          ///< each printer's own address; empty: the pool's next
    std::optional<Ipv4Address> mask;
    std::optional<Ipv4Address> gateway;
    LocalInterface local;
    std::vector<Ipv4Address> own;        ///< the PC's own addresses
    std::optional<std::string> onlyMac;  ///< the digits of --only-mac, upper case
    std::string onlyMacText;             ///< --only-mac as given
    std::string onlySerial;
    /// Printers this run sends to at most (--max; the guard against a host inventing printers).
    std::size_t maxPrinters = SIZE_MAX;
    bool maxGiven = false;  ///< --max given; else its default, the pool's size
    std::uint64_t sightingsBeforeMove = kWatchSightingsBeforeMove;
    bool once = false;
    std::string run;  ///< this run's name in the journal
};

/// An address passed over, and why (without the address: "held by a live host (...)").
struct SkippedAddress {
    Ipv4Address address;
    std::string reason;
};

/// The addresses of a --pool range that a printer may have; the others are passed over.
struct RangePool {
    std::vector<Ipv4Address> usable;  ///< lowest first
    std::vector<SkippedAddress> skipped;
    std::optional<std::string> firstProblem;  ///< in the core's words, address and all
};
RangePool poolOfRange(const ScanTargets& range, const std::optional<Ipv4Address>& mask,
                      const std::optional<Ipv4Address>& gateway, const LocalInterface& local,
                      const std::vector<Ipv4Address>& own);

/// A printer as an event names it: its MAC as it wrote it, its serial, where it answered.
struct EventPrinter {
    std::string macText;
    std::string serial;
    Ipv4Address address;
};

struct SeenEvent {
    EventPrinter printer;
};
struct LeftAloneEvent {
    EventPrinter printer;
    std::string reason;
};
struct AddressSkippedEvent {
    Ipv4Address address;
    std::string reason;
};
/// A pool address another host probes for: passed over for a round or a few, then asked again.
struct AddressDeferredEvent {
    Ipv4Address address;
    std::string reason;
};
/// New printers not followed this round: the watch follows as many as it may.
struct DroppedEvent {
    std::size_t printers = 0;
};
struct PoolUsedUpEvent {
    std::size_t waiting = 0;
};
/// A printer that needed an address and got none this round, and why.
struct WaitingEvent {
    EventPrinter printer;
    std::string reason;
};
struct MovingEvent {
    EventPrinter printer;  ///< where it answers from
    Target target;         ///< mask and gateway settled
    int attempt = 0;
};
struct ConfirmedEvent {
    EventPrinter printer;
    Ipv4Address to;
    int attempt = 0;
};
struct NotConfirmedEvent {
    EventPrinter printer;
    Ipv4Address to;
    Outcome outcome = Outcome::NotSent;
    std::optional<std::string> seen;
    int attempt = 0;
    bool retry = false;
};
/// A printer the watch cannot place, left alone for the rest of the run.
struct GivenUpEvent {
    EventPrinter printer;
    std::string reason;
    int attempts = 0;
};
/// A printer not confirmed kWatchAttempts times, left alone for the rest of the run.
struct AttemptsSpentEvent {
    EventPrinter printer;
    Ipv4Address to;
    int attempts = 0;
};
struct WarningEvent {
    std::string message;
};
struct FailureEvent {
    std::string message;
};

/// One line of the watch's output, in its order.
using WatchEvent =
    std::variant<SeenEvent, LeftAloneEvent, AddressSkippedEvent, AddressDeferredEvent, DroppedEvent,
                 PoolUsedUpEvent, WaitingEvent, MovingEvent, ConfirmedEvent, NotConfirmedEvent, GivenUpEvent,
                 AttemptsSpentEvent, WarningEvent, FailureEvent>;
using WatchEvents = std::vector<WatchEvent>;

/// One printer the watch follows.
struct TrackedPrinter {
    std::string key;  ///< printerKey of its MAC text
    std::string macText;
    std::string serial;
    std::optional<MacAddress> mac;    ///< none: the text names no single printer
    Ipv4Address address;              ///< where it answered in its latest round
    std::vector<Ipv4Address> alsoAt;  ///< other sources of that round that name its MAC
    std::uint64_t order = 0;          ///< order of appearance
    std::uint64_t lastSeen = 0;       ///< its latest round
    std::uint64_t rounds = 0;         ///< rounds it answered in
    int attempts = 0;                 ///< moves not confirmed since its last confirmed one
    bool leftAlone = false;           ///< said why, never moved
    bool givenUp = false;             ///< not confirmed kWatchAttempts times
    bool moved = false;               ///< confirmed at its address, by this run
    bool sentTo = false;              ///< this run sent it an address (counts against --max)
    bool homeSaid = false;            ///< "answers from the pool" said once
    bool reservedSaid = false;        ///< its plan's address kept for another printer, said once
};

/// The round's printers as the watch follows them: what to say, and who is to move now.
struct Sighting {
    WatchEvents events;
    std::vector<std::string> movers;  ///< printer keys, in order of appearance
    /// The movers and the printers that move once they answer again: what the record keeps for
    /// them stays theirs for the placement (see sightings()).
    std::vector<std::string> spared;
};

/// A printer and the target it is sent.
struct Move {
    std::string key;  ///< the printer's key
    Target target;
};

class Placement;

/// The order of the round's printers: the one that first answered the watch first.
inline bool appearedBefore(const TrackedPrinter* a, const TrackedPrinter* b) {
    return a->order < b->order;
}

/// What the watch knows from one round to the next, and the decisions taken on it.
class WatchState {
  public:
    explicit WatchState(WatchRules rules);

    const WatchRules& rules() const { return m_rules; }
    bool inPool(const Ipv4Address& address) const;
    /// Pool addresses neither reserved nor passed over.
    std::size_t poolLeft() const;
    std::size_t seen() const { return m_seen; }
    std::size_t moved() const { return m_moved; }
    bool unconfirmed() const { return m_unconfirmed; }
    /// A printer that needed an address got none in some round (pool used up, deferred, refused).
    bool unplaced() const { return m_unplaced; }
    /// Printers of the latest round that wait for their next sighting before they move.
    std::size_t awaitingSighting() const { return m_awaitingSighting; }
    /// A step failed (discovery, probe, lock, sending).
    bool failed() const { return m_failed; }
    /// The pool's addresses the record keeps for a printer, lowest first.
    std::vector<Reservation> reserved() const;
    const std::set<Ipv4Address>& held() const { return m_held; }
    /// The printer followed under `key`; none once it is forgotten or was never followed.
    const TrackedPrinter* tracked(const std::string& key) const;
    std::size_t trackedCount() const { return m_tracked.size(); }

    /// What the record keeps, as read at the start (readReservations): a pool address reserved
    /// for a printer is given to no other, and to that printer in preference.
    void takeReservations(const Reservations& reservations);
    /// What the start says of the addresses passed over: `skipped` from the start and those the
    /// record keeps for a printer, each at most kMaxListedErrors times and the rest counted.
    WatchEvents passedOver(const std::vector<SkippedAddress>& skipped) const;
    /// The "seen" rows the round's discovery teaches the record (Reservations::sightings), at
    /// `time`: only what changed. The printers `spared` (keys: the round's movers) are left to
    /// their moves' rows, and keep their reservations for the placement.
    std::vector<JournalRow> sightings(const DiscoveryResult& found, const std::vector<std::string>& spared,
                                      const std::string& time) const;
    /// Rows the record took (written, or learnt by a watch without a journal).
    void recorded(const std::vector<JournalRow>& rows);

    void beginRound() { ++m_round; }
    /// A condition that may come back every round (a failure, a warning of the reading) is said
    /// when it is new and again only after kWatchRepeatAfterRounds.
    bool sayAgain(const std::string& text);
    /// A step that failed: said when sayAgain lets it.
    std::optional<WatchEvent> failure(const std::string& text);

    /// Follows the round's printers, in the order of their first answers; the ones to move now
    /// (at most kWatchMovesPerRound).
    Sighting follow(const DiscoveryResult& found);
    /// The moves placed are about to be made: each move said.
    WatchEvents give(const std::vector<Move>& moves);
    /// What the moves came to (`results` in the order of `moves`). A move that was sent keeps
    /// its address for its printer, as its journal rows do.
    WatchEvents settle(const std::vector<Move>& moves, const std::vector<TargetResult>& results);

  private:
    friend class Placement;

    std::vector<TrackedPrinter*> track(const DiscoveryResult& found, WatchEvents& events);
    TrackedPrinter* trackAnswer(const PrinterInfo& answer, const DiscoveryResult& found,
                                std::map<Ipv4Address, std::size_t>& followedAt, WatchEvents& events);
    void forget();
    std::vector<std::string> choose(const std::vector<TrackedPrinter*>& round,
                                    const std::map<std::string, int>& serials, WatchEvents& events,
                                    std::vector<std::string>& spared);
    std::vector<std::string> withinBounds(const std::vector<TrackedPrinter*>& movers, WatchEvents& events);
    std::optional<std::string> leftAloneReason(const TrackedPrinter& printer,
                                               const std::map<std::string, int>& serials) const;
    std::optional<std::string> halfMatched(const TrackedPrinter& printer) const;
    bool atHome(const TrackedPrinter& printer) const;
    const Target* planned(const TrackedPrinter& printer) const;
    const Reservation* planReservedForOther(const TrackedPrinter& printer) const;
    bool usable(const Ipv4Address& address) const;
    void settleOne(TrackedPrinter& printer, const TargetResult& result, WatchEvents& events);
    /// An address found in use or refused by the rules: passed over for the rest of the run.
    AddressSkippedEvent skipAddress(const Ipv4Address& address, const std::string& said);
    /// An address another host only probes for: passed over for this round and maybe a few more
    /// (kWatchDeferralSpread); said the first time only.
    void deferAddress(const Ipv4Address& address, const std::string& said, WatchEvents& events);
    bool deferred(const Ipv4Address& address) const;
    /// A printer left without an address this round: said when sayAgain lets it.
    void wait(const TrackedPrinter& printer, const std::string& reason, WatchEvents& events);
    GivenUpEvent giveUp(TrackedPrinter& printer, const std::string& reason);

    WatchRules m_rules;
    Reservations m_reservations;                      ///< the record's, kept up to date by the rounds
    std::set<Ipv4Address> m_held;                     ///< found in use or unusable: passed over
    std::map<Ipv4Address, std::uint64_t> m_deferred;  ///< probed for by another host: until that round
    std::set<Ipv4Address> m_deferralSaid;
    std::map<std::string, TrackedPrinter> m_tracked;
    std::map<std::string, std::uint64_t> m_said;
    std::uint64_t m_round = 0;
    std::uint64_t m_nextOrder = 0;
    std::size_t m_seen = 0;
    std::size_t m_moved = 0;
    std::size_t m_sentTo = 0;  ///< printers this run sent an address
    std::size_t m_awaitingSighting = 0;
    bool m_unconfirmed = false;
    bool m_unplaced = false;
    bool m_failed = false;
};

/// A step of a placement: what it says, and the targets whose addresses are to be probed now
/// (the conflict probe, see findConflicts); none once the placement is done.
struct PlacementStep {
    WatchEvents events;
    std::vector<Target> probe;
};

/// Where the round's movers go: the plan's address of each, or pool addresses. Addresses are
/// chosen, checked by the address rules, then probed, a step at a time: the caller probes the
/// targets each step names and hands over what it found, until a step names none. A probe that
/// cannot run ends the placement: nothing is moved.
class Placement {
  public:
    /// `movers` from WatchState::follow; `known` the round's printers (kept for the placement).
    Placement(WatchState& watch, const std::vector<std::string>& movers,
              const std::vector<PrinterInfo>& known);

    PlacementStep start();
    PlacementStep probed(const ConflictCheck& found);
    /// Where the printers go, in their order of appearance, once a step names no probe.
    const std::vector<Move>& moves() const { return m_moves; }

  private:
    struct Placed {
        TrackedPrinter* printer;
        Target target;
    };

    PlacementStep check();
    bool endStep();
    void planTrial();
    bool endPlanStep();
    void poolTrial();
    bool endPoolStep();
    void placeClean(std::vector<TrackedPrinter*>& next);
    std::optional<Ipv4Address> ownPoolAddress(const TrackedPrinter& printer) const;
    std::vector<Ipv4Address> freePoolAddresses(std::size_t count);
    void finish();
    PlacementStep step();

    WatchState& m_watch;
    const std::vector<PrinterInfo>& m_known;
    std::vector<TrackedPrinter*> m_pending;  ///< not placed yet, in order of appearance
    std::set<Ipv4Address> m_chosen;          ///< tried in this round
    /// Probed, free and checked (the mask and gateway settled), not handed out yet; lowest first.
    std::vector<Target> m_clean;
    std::vector<Target> m_trial;                    ///< the step's targets
    std::vector<TrackedPrinter*> m_owners;          ///< each one's printer; null: a fresh pool address
    std::vector<std::optional<std::string>> m_why;  ///< why each one may not be sent
    std::vector<bool> m_onlyProbed;                 ///< its `m_why` is another host's probe only
    std::vector<Target> m_probe;
    std::vector<Placed> m_placed;
    std::vector<Move> m_moves;
    std::size_t m_waiting = 0;    ///< printers without an address once the pool is used up
    std::size_t m_deferrals = 0;  ///< addresses deferred this round
    int m_probes = 0;
    WatchEvents m_said;
};

}  // namespace quorvex::cli
