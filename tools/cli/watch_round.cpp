#include "watch_round.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "output.h"
#include "quorvex/address_rules.h"

namespace quorvex::cli {

namespace {

std::string digitsOf(const MacAddress& mac) {
    std::string text = mac.toString();
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return text;
}

/// Why an address is passed over, without the address that the event names already: "held by a
/// live host (...)" for "203.0.113.250 is held by a live host (...)".
std::string skipReason(const Ipv4Address& address, const std::string& reason) {
    const std::string named = address.toString() + " is ";
    return reason.starts_with(named) ? reason.substr(named.size()) : reason;
}

EventPrinter eventPrinter(const TrackedPrinter& printer) {
    return {printer.macText, printer.serial, printer.address};
}

}  // namespace

RangePool poolOfRange(const ScanTargets& range, const std::optional<Ipv4Address>& mask,
                      const std::optional<Ipv4Address>& gateway, const LocalInterface& local,
                      const std::vector<Ipv4Address>& own) {
    RangePool pool;
    for (std::uint32_t i = 0; i < range.count(); ++i) {
        const Ipv4Address address = Ipv4Address::fromHostOrder(range.first.toHostOrder() + i);
        const PlanCheck check = checkAddressPlan({address, mask, gateway}, local, own);
        if (!check.problem) {
            pool.usable.push_back(address);
            continue;
        }
        if (!pool.firstProblem) pool.firstProblem = check.problem->text();
        pool.skipped.push_back({address, skipReason(address, check.problem->text())});
    }
    return pool;
}

WatchState::WatchState(WatchRules rules) : m_rules(std::move(rules)) {}

bool WatchState::inPool(const Ipv4Address& address) const {
    if (m_rules.range) return m_rules.range->contains(address);
    return std::binary_search(m_rules.pool.begin(), m_rules.pool.end(), address);
}

bool WatchState::usable(const Ipv4Address& address) const {
    return std::binary_search(m_rules.pool.begin(), m_rules.pool.end(), address);
}

std::size_t WatchState::poolLeft() const {
    return static_cast<std::size_t>(
        std::count_if(m_rules.pool.begin(), m_rules.pool.end(),
                      [&](const Ipv4Address& a) { return !m_held.count(a) && !m_reservations.find(a); }));
}

std::vector<Reservation> WatchState::reserved() const {
    std::vector<Reservation> inPool;
    for (const Reservation& reservation : m_reservations.list())
        if (usable(reservation.address)) inPool.push_back(reservation);
    return inPool;
}

const TrackedPrinter* WatchState::tracked(const std::string& key) const {
    const auto it = m_tracked.find(key);
    return it == m_tracked.end() ? nullptr : &it->second;
}

void WatchState::takeReservations(const Reservations& reservations) {
    m_reservations = reservations;
}

WatchEvents WatchState::passedOver(const std::vector<SkippedAddress>& skipped) const {
    WatchEvents events;
    for (std::size_t i = 0; i < skipped.size() && i < kMaxListedErrors; ++i)
        events.push_back(AddressSkippedEvent{skipped[i].address, skipped[i].reason});
    if (skipped.size() > kMaxListedErrors)
        events.push_back(
            WarningEvent{std::to_string(skipped.size() - kMaxListedErrors) + " more pool addresses skipped"});
    const std::vector<Reservation> kept = reserved();
    for (std::size_t i = 0; i < kept.size() && i < kMaxListedErrors; ++i)
        events.push_back(AddressSkippedEvent{
            kept[i].address, skipReason(kept[i].address, reservedText(kept[i])) + " by run " + kept[i].run});
    if (kept.size() > kMaxListedErrors)
        events.push_back(WarningEvent{std::to_string(kept.size() - kMaxListedErrors) +
                                      " more pool addresses reserved for a printer"});
    return events;
}

std::vector<JournalRow> WatchState::sightings(const DiscoveryResult& found,
                                              const std::vector<std::string>& spared,
                                              const std::string& time) const {
    if (m_reservations.empty()) return {};
    std::vector<PrinterInfo> answers;
    for (const std::vector<PrinterInfo>* list : {&found.printers, &found.otherSources})
        for (const PrinterInfo& answer : *list)
            if (std::find(spared.begin(), spared.end(), printerKey(answer.mac)) == spared.end())
                answers.push_back(answer);
    JournalRow base;
    base.time = time;
    base.run = m_rules.run;
    base.face = "cli";
    base.command = "watch";
    base.adapter = m_rules.local.name;
    base.local = journalLocalText(m_rules.local);
    return m_reservations.sightings(answers, base);
}

void WatchState::recorded(const std::vector<JournalRow>& rows) {
    for (const JournalRow& row : rows)
        m_reservations.add(row);
}

bool WatchState::sayAgain(const std::string& text) {
    const auto said = m_said.find(text);
    if (said != m_said.end() && m_round < said->second + kWatchRepeatAfterRounds) return false;
    if (m_said.size() >= kWatchRememberedWarnings) m_said.clear();
    m_said[text] = m_round;
    return true;
}

std::optional<WatchEvent> WatchState::failure(const std::string& text) {
    m_failed = true;
    if (!sayAgain(text)) return std::nullopt;
    return FailureEvent{text};
}

Sighting WatchState::follow(const DiscoveryResult& found) {
    Sighting sighting;
    std::map<std::string, int> serials;  // printers of the round that answer with each serial
    for (const PrinterInfo& answer : found.printers)
        ++serials[answer.serial];
    const std::vector<TrackedPrinter*> round = track(found, sighting.events);
    forget();
    sighting.movers = choose(round, serials, sighting.events, sighting.spared);
    sighting.spared.insert(sighting.spared.end(), sighting.movers.begin(), sighting.movers.end());
    return sighting;
}

/// The round's answers, each to the printer followed under its key (a new one is said); the new
/// ones beyond the bounds are not followed, and said so.
std::vector<TrackedPrinter*> WatchState::track(const DiscoveryResult& found, WatchEvents& events) {
    std::map<Ipv4Address, std::size_t> followedAt;  // printers followed that answer from each address
    std::size_t untracked = 0;
    std::vector<TrackedPrinter*> round;
    for (const auto& [key, printer] : m_tracked)
        ++followedAt[printer.address];
    for (const PrinterInfo& answer : found.printers) {
        if (TrackedPrinter* printer = trackAnswer(answer, found, followedAt, events))
            round.push_back(printer);
        else
            ++untracked;
    }
    if (untracked > 0 && sayAgain("untracked " + std::to_string(untracked)))
        events.push_back(DroppedEvent{untracked});
    return round;
}

/// The printer that `answer` comes from, followed from now on if it is new; none when it is new
/// and the watch follows as many as it may.
TrackedPrinter* WatchState::trackAnswer(const PrinterInfo& answer, const DiscoveryResult& found,
                                        std::map<Ipv4Address, std::size_t>& followedAt, WatchEvents& events) {
    const std::string key = printerKey(answer.mac);
    auto it = m_tracked.find(key);
    const bool isNew = it == m_tracked.end();
    if (isNew) {
        std::size_t& atItsAddress = followedAt[answer.address];
        if (m_tracked.size() >= kWatchTrackedPrinters || atItsAddress >= kWatchPrintersPerAddress)
            return nullptr;
        ++atItsAddress;
        it = m_tracked.emplace(key, TrackedPrinter{}).first;
        it->second.key = key;
        it->second.order = m_nextOrder++;
    }
    TrackedPrinter& printer = it->second;
    if (isNew || printer.lastSeen != m_round) ++printer.rounds;
    printer.macText = answer.mac;
    printer.serial = answer.serial;
    printer.address = answer.address;
    printer.lastSeen = m_round;
    printer.alsoAt.clear();
    const MacCheck check = checkPrinterMac(answer.mac);
    printer.mac = check.problem ? std::nullopt : std::optional(check.mac);
    for (const PrinterInfo& other : found.otherSources)
        if (printerKey(other.mac) == key && printer.alsoAt.size() < 8)
            printer.alsoAt.push_back(other.address);
    if (isNew) {
        ++m_seen;
        events.push_back(SeenEvent{eventPrinter(printer)});
    }
    return &printer;
}

/// Printers gone for long are forgotten; what the record keeps for them stays theirs.
void WatchState::forget() {
    for (auto it = m_tracked.begin(); it != m_tracked.end();)
        it = it->second.lastSeen + kWatchForgetAfterRounds < m_round ? m_tracked.erase(it) : std::next(it);
}

/// The printers of the round to move now: not left alone, not given up, not at home.
std::vector<std::string> WatchState::choose(const std::vector<TrackedPrinter*>& round,
                                            const std::map<std::string, int>& serials, WatchEvents& events,
                                            std::vector<std::string>& spared) {
    std::vector<TrackedPrinter*> movers;
    m_awaitingSighting = 0;
    for (TrackedPrinter* printer : round) {
        if (printer->leftAlone || printer->givenUp) continue;
        if (const std::optional<std::string> reason = leftAloneReason(*printer, serials)) {
            printer->leftAlone = true;
            events.push_back(LeftAloneEvent{eventPrinter(*printer), *reason});
            continue;
        }
        if (atHome(*printer)) {
            if (!printer->moved && !printer->homeSaid) {
                printer->homeSaid = true;
                events.push_back(LeftAloneEvent{eventPrinter(*printer),
                                                m_rules.plan.empty() ? "answers from a pool address"
                                                                     : "answers from its plan's address"});
            }
            continue;
        }
        // It waits while the record keeps its plan's address for another printer.
        if (const Reservation* other = planReservedForOther(*printer)) {
            if (!printer->reservedSaid) {
                printer->reservedSaid = true;
                events.push_back(
                    LeftAloneEvent{eventPrinter(*printer), "its plan's address " + reservedText(*other) +
                                                               " (quorvex-cli release " +
                                                               other->address.toString() + " ends it)"});
            }
            continue;
        }
        // Seen once: it moves once it answers again (a one-shot invention never does).
        if (printer->rounds < m_rules.sightingsBeforeMove) {
            ++m_awaitingSighting;
            spared.push_back(printer->key);
            continue;
        }
        movers.push_back(printer);
    }
    std::sort(movers.begin(), movers.end(), appearedBefore);
    return withinBounds(movers, events);
}

/// The movers this run may still send to (--max counts every printer sent to once), at most
/// kWatchMovesPerRound; the others wait for the next round, those beyond --max for good.
std::vector<std::string> WatchState::withinBounds(const std::vector<TrackedPrinter*>& movers,
                                                  WatchEvents& events) {
    std::vector<std::string> keys;
    std::size_t newcomers = 0;
    for (TrackedPrinter* printer : movers) {
        if (keys.size() >= kWatchMovesPerRound) break;
        // The default bound, the pool's size, counts the earlier rounds only: within a round, and
        // once the pool is used up, the placement says why a printer waits.
        const std::size_t counted = m_sentTo + (m_rules.maxGiven ? newcomers : 0);
        if (!printer->sentTo && counted >= m_rules.maxPrinters && poolLeft() > 0) {
            wait(*printer, "--max " + std::to_string(m_rules.maxPrinters) + " printers sent to by this run",
                 events);
            continue;
        }
        if (!printer->sentTo) ++newcomers;
        keys.push_back(printer->key);
    }
    return keys;
}

/// Why a printer is never moved, or none.
std::optional<std::string> WatchState::leftAloneReason(const TrackedPrinter& printer,
                                                       const std::map<std::string, int>& serials) const {
    if (!printer.mac) return checkPrinterMac(printer.macText).problem->text();
    if (m_rules.onlyMac && !digitsOf(*printer.mac).starts_with(*m_rules.onlyMac))
        return "filtered by --only-mac " + printable(m_rules.onlyMacText);
    if (!m_rules.onlySerial.empty() && !printer.serial.starts_with(m_rules.onlySerial))
        return "filtered by --only-serial " + printable(m_rules.onlySerial);
    if (m_rules.plan.empty()) return std::nullopt;
    const Target* line = planned(printer);
    if (!line) return halfMatched(printer).value_or("not in the plan");
    if (line->serial && !line->macAndSerial && serials.at(printer.serial) > 1)
        return "its serial " + quotedField(printer.serial) + " is answered by more than one printer";
    return std::nullopt;
}

/// Whether the printer answers from where it belongs: a pool address, or its plan's.
bool WatchState::atHome(const TrackedPrinter& printer) const {
    std::vector<Ipv4Address> at = printer.alsoAt;
    at.push_back(printer.address);
    if (!m_rules.plan.empty()) {
        const Target* target = planned(printer);
        return target && std::find(at.begin(), at.end(), target->address) != at.end();
    }
    return std::any_of(at.begin(), at.end(), [&](const Ipv4Address& a) { return inPool(a); });
}

/// The plan's line for a printer; none when it names the printer nowhere. A line that names
/// both the MAC and the serial is the printer's only when both match.
const Target* WatchState::planned(const TrackedPrinter& printer) const {
    for (const Target& target : m_rules.plan) {
        const bool macMatches = target.mac == printer.mac;
        const bool serialMatches = target.serial && *target.serial == printer.serial;
        if (target.macAndSerial ? macMatches && serialMatches : target.serial ? serialMatches : macMatches)
            return &target;
    }
    return nullptr;
}

/// Why a printer that no line is for matches half of a line that names MAC and serial; none when
/// it matches no such half.
std::optional<std::string> WatchState::halfMatched(const TrackedPrinter& printer) const {
    for (const Target& target : m_rules.plan) {
        if (!target.macAndSerial) continue;
        const std::string line = "the plan's line " + std::to_string(target.line) + " names " +
                                 target.mac.toString() + " with serial " + quotedField(*target.serial);
        if (target.mac == printer.mac)
            return line + "; this printer answers with serial " + quotedField(printer.serial);
        if (*target.serial == printer.serial)
            return line + "; this printer answers with MAC " + printable(printer.macText);
    }
    return std::nullopt;
}

/// The reservation that keeps the printer's plan's address from it: another printer's; none
/// without a plan.
const Reservation* WatchState::planReservedForOther(const TrackedPrinter& printer) const {
    const Target* target = m_rules.plan.empty() ? nullptr : planned(printer);
    return target && printer.mac ? m_reservations.against(target->address, *printer.mac) : nullptr;
}

WatchEvents WatchState::give(const std::vector<Move>& moves) {
    WatchEvents events;
    for (const auto& [key, target] : moves) {
        TrackedPrinter& printer = m_tracked.at(key);
        if (!printer.sentTo) ++m_sentTo;
        printer.sentTo = true;
        events.push_back(MovingEvent{eventPrinter(printer), target, printer.attempts + 1});
    }
    return events;
}

WatchEvents WatchState::settle(const std::vector<Move>& moves, const std::vector<TargetResult>& results) {
    WatchEvents events;
    for (std::size_t i = 0; i < results.size() && i < moves.size(); ++i)
        settleOne(m_tracked.at(moves[i].key), results[i], events);
    return events;
}

void WatchState::settleOne(TrackedPrinter& printer, const TargetResult& result, WatchEvents& events) {
    const Ipv4Address to = result.target.address;
    if (result.outcome != Outcome::NotSent) {
        // The move's "sent" row: the address is the printer's until the record shows it elsewhere.
        JournalRow sent;
        sent.run = m_rules.run;
        sent.command = "watch";
        sent.mac = printer.macText;
        sent.serial = printer.serial;
        sent.oldAddress = printer.address.toString();
        sent.newAddress = to.toString();
        sent.outcome = JournalOutcome::Sent;
        m_reservations.add(sent);
    }
    if (result.outcome == Outcome::Confirmed) {
        events.push_back(ConfirmedEvent{eventPrinter(printer), to, printer.attempts + 1});
        printer.moved = true;
        printer.attempts = 0;
        ++m_moved;
        return;
    }
    ++printer.attempts;
    m_unconfirmed = true;
    const bool retry = printer.attempts < kWatchAttempts && !m_rules.once;
    events.push_back(
        NotConfirmedEvent{eventPrinter(printer), to, result.outcome, result.seen, printer.attempts, retry});
    if (retry) return;
    if (printer.attempts >= kWatchAttempts) {
        printer.givenUp = true;
        events.push_back(AttemptsSpentEvent{eventPrinter(printer), to, printer.attempts});
    }
}

AddressSkippedEvent WatchState::skipAddress(const Ipv4Address& address, const std::string& said) {
    m_held.insert(address);
    return {address, skipReason(address, said)};
}

void WatchState::deferAddress(const Ipv4Address& address, const std::string& said, WatchEvents& events) {
    // The spread depends on this run and the address only: the same every time this run defers it.
    const std::size_t draw = std::hash<std::string>{}(m_rules.run + " " + address.toString());
    m_deferred[address] = m_round + draw % (kWatchDeferralSpread + 1);
    if (!m_deferralSaid.insert(address).second) return;
    events.push_back(AddressDeferredEvent{address, skipReason(address, said)});
}

bool WatchState::deferred(const Ipv4Address& address) const {
    const auto it = m_deferred.find(address);
    return it != m_deferred.end() && m_round <= it->second;
}

void WatchState::wait(const TrackedPrinter& printer, const std::string& reason, WatchEvents& events) {
    m_unplaced = true;
    if (sayAgain("waiting " + printer.key + " " + reason))
        events.push_back(WaitingEvent{eventPrinter(printer), reason});
}

GivenUpEvent WatchState::giveUp(TrackedPrinter& printer, const std::string& reason) {
    m_unplaced = true;
    printer.givenUp = true;
    return {eventPrinter(printer), reason, printer.attempts};
}

}  // namespace quorvex::cli
