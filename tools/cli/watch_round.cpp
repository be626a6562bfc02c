#include "watch_round.h"

#include <algorithm>
#include <iterator>

#include "output.h"
#include "quorvex/address_rules.h"

namespace quorvex::cli {

namespace {

bool byAppearance(const TrackedPrinter* a, const TrackedPrinter* b) {
    return a->order < b->order;
}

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

std::size_t WatchState::poolLeft() const {
    return static_cast<std::size_t>(
        std::count_if(m_rules.pool.begin(), m_rules.pool.end(),
                      [&](const Ipv4Address& a) { return !m_held.count(a) && !m_given.count(a); }));
}

const TrackedPrinter* WatchState::tracked(const std::string& key) const {
    const auto it = m_tracked.find(key);
    return it == m_tracked.end() ? nullptr : &it->second;
}

void WatchState::takeJournal(const std::vector<JournalRow>& entries) {
    for (const JournalRow& entry : entries) {
        if (entry.command != "watch") continue;
        const std::optional<Ipv4Address> address = Ipv4Address::parse(entry.newAddress);
        const std::optional<MacAddress> mac = MacAddress::parse(entry.mac);
        if (!address || !mac || !inPool(*address)) continue;
        if (entry.outcome == JournalOutcome::Sent || entry.outcome == JournalOutcome::Confirmed ||
            entry.outcome == JournalOutcome::RepliedNotConfirmed)
            m_given[*address] = {*mac, entry.run};
        else if (const auto earlier = m_given.find(*address);
                 earlier != m_given.end() && earlier->second.mac == *mac)
            m_given.erase(earlier);
    }
}

WatchEvents WatchState::passedOver(const std::vector<SkippedAddress>& skipped) const {
    WatchEvents events;
    for (std::size_t i = 0; i < skipped.size() && i < kMaxListedErrors; ++i)
        events.push_back(AddressSkippedEvent{skipped[i].address, skipped[i].reason});
    if (skipped.size() > kMaxListedErrors)
        events.push_back(
            WarningEvent{std::to_string(skipped.size() - kMaxListedErrors) + " more pool addresses skipped"});
    std::size_t listed = 0;
    for (const auto& [address, given] : m_given) {
        if (++listed <= kMaxListedErrors)
            events.push_back(
                AddressSkippedEvent{address, "given to " + given.mac.toString() + " by run " + given.run});
    }
    if (listed > kMaxListedErrors)
        events.push_back(WarningEvent{std::to_string(listed - kMaxListedErrors) +
                                      " more pool addresses given by earlier runs"});
    return events;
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
    sighting.movers = choose(round, serials, sighting.events);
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

/// Printers gone for long are forgotten; what they were given stays given.
void WatchState::forget() {
    for (auto it = m_tracked.begin(); it != m_tracked.end();)
        it = it->second.lastSeen + kWatchForgetAfterRounds < m_round ? m_tracked.erase(it) : std::next(it);
}

/// The printers of the round to move now: not left alone, not given up, not at home.
std::vector<std::string> WatchState::choose(const std::vector<TrackedPrinter*>& round,
                                            const std::map<std::string, int>& serials, WatchEvents& events) {
    std::vector<TrackedPrinter*> movers;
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
        movers.push_back(printer);
    }
    std::sort(movers.begin(), movers.end(), byAppearance);
    // The others wait for the next round.
    if (movers.size() > kWatchMovesPerRound) movers.resize(kWatchMovesPerRound);
    std::vector<std::string> keys;
    for (const TrackedPrinter* printer : movers)
        keys.push_back(printer->key);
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
    if (!line) return std::string("not in the plan");
    if (line->serial && serials.at(printer.serial) > 1)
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

/// The plan's line for a printer; none when it names the printer nowhere.
const Target* WatchState::planned(const TrackedPrinter& printer) const {
    for (const Target& target : m_rules.plan)
        if (target.serial ? *target.serial == printer.serial : target.mac == printer.mac) return &target;
    return nullptr;
}

WatchEvents WatchState::give(const std::vector<Move>& moves) {
    WatchEvents events;
    for (const auto& [key, target] : moves) {
        const TrackedPrinter& printer = m_tracked.at(key);
        m_given[target.address] = {target.mac, m_rules.run};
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
    // A printer that took no request and was never seen at the address leaves it free.
    if (result.outcome == Outcome::NoAnswer && result.answersFrom != result.target.address)
        m_given.erase(result.target.address);
    if (printer.attempts >= kWatchAttempts) {
        printer.givenUp = true;
        events.push_back(AttemptsSpentEvent{eventPrinter(printer), to, printer.attempts});
    }
}

AddressSkippedEvent WatchState::skipAddress(const Ipv4Address& address, const std::string& said) {
    m_held.insert(address);
    return {address, skipReason(address, said)};
}

GivenUpEvent WatchState::giveUp(TrackedPrinter& printer, const std::string& reason) {
    printer.givenUp = true;
    return {eventPrinter(printer), reason, printer.attempts};
}

Placement::Placement(WatchState& watch, const std::vector<std::string>& movers,
                     const std::vector<PrinterInfo>& known)
    : m_watch(watch), m_known(known) {
    for (const std::string& key : movers)
        m_pending.push_back(&m_watch.m_tracked.at(key));
}

PlacementStep Placement::start() {
    if (m_pending.empty()) {
        finish();
        return step();
    }
    if (m_watch.m_rules.plan.empty())
        poolTrial();
    else
        planTrial();
    return check();
}

PlacementStep Placement::probed(const ConflictCheck& found) {
    for (std::size_t k = 0; k < found.conflicts.size() && k < found.conflicting.size(); ++k) {
        const Ipv4Address& address = m_probe[found.conflicting[k]].address;
        for (std::size_t i = 0; i < m_trial.size(); ++i)
            if (m_trial[i].address == address) m_why[i] = found.conflicts[k].message;
    }
    m_probe.clear();
    if (!endStep()) return step();
    return check();
}

/// The step's targets by the address rules (which settle the mask and gateway of the others):
/// the ones they let pass are to be probed. A step with nothing to probe ends at once.
PlacementStep Placement::check() {
    for (;;) {
        m_why.assign(m_trial.size(), std::nullopt);
        const auto indexOf = [&](const Ipv4Address& address) {
            return static_cast<std::size_t>(
                std::find_if(m_trial.begin(), m_trial.end(),
                             [&](const Target& t) { return t.address == address; }) -
                m_trial.begin());
        };
        const CheckedTargets checked = checkTargets(m_trial, m_watch.m_rules.local, m_watch.m_rules.own);
        for (std::size_t i = 0; i < checked.refused.size() && i < checked.refusedTargets.size(); ++i)
            m_why[indexOf(checked.refusedTargets[i].address)] = checked.refused[i].message;
        for (const Target& target : checked.accepted)
            m_trial[indexOf(target.address)] = target;
        m_probe = checked.accepted;
        if (!m_probe.empty() || !endStep()) return step();
    }
}

/// The step's findings taken; true when another step follows (its targets chosen).
bool Placement::endStep() {
    const bool more = m_watch.m_rules.plan.empty() ? endPoolStep() : endPlanStep();
    if (!more) finish();
    return more;
}

/// The plan's address of each printer, unless it was given to another printer or is in use:
/// then the printer is left alone (a plan names no other address for it).
void Placement::planTrial() {
    std::vector<TrackedPrinter*> printers;
    for (TrackedPrinter* printer : m_pending) {
        Target target = *m_watch.planned(*printer);
        target.mac = *printer->mac;
        if (const auto given = m_watch.m_given.find(target.address);
            given != m_watch.m_given.end() && given->second.mac != target.mac) {
            m_said.push_back(m_watch.giveUp(*printer, "its plan's address " + target.address.toString() +
                                                          " was given to " + given->second.mac.toString() +
                                                          " by run " + given->second.run));
            continue;
        }
        m_trial.push_back(target);
        printers.push_back(printer);
    }
    m_owners = std::move(printers);
    m_pending.clear();
}

bool Placement::endPlanStep() {
    for (std::size_t i = 0; i < m_trial.size(); ++i) {
        if (m_why[i])
            m_said.push_back(
                m_watch.giveUp(*m_owners[i], "its plan's address cannot be given: " + *m_why[i]));
        else
            m_placed.push_back({m_owners[i], m_trial[i]});
    }
    return false;
}

/// Pool addresses for the printers, in their order of appearance: each one's own address of an
/// earlier move if it had one, else the lowest free ones. A few more than needed are probed at
/// once, so that a held address costs no second probe; one found held is passed over for good.
void Placement::poolTrial() {
    m_trial.clear();
    m_owners.clear();
    std::size_t fresh = 0;
    for (TrackedPrinter* printer : m_pending) {
        const std::optional<Ipv4Address> own = ownPoolAddress(*printer);
        if (!own) {
            ++fresh;
            continue;
        }
        m_chosen.insert(*own);
        m_trial.push_back({0, *printer->mac, *own, m_watch.m_rules.mask, m_watch.m_rules.gateway, {}});
        m_owners.push_back(printer);
    }
    const std::size_t wanted = fresh > m_clean.size() ? fresh - m_clean.size() + kWatchSpareAddresses : 0;
    for (const Ipv4Address& address : freePoolAddresses(wanted)) {
        m_chosen.insert(address);
        m_trial.push_back({0, MacAddress{}, address, m_watch.m_rules.mask, m_watch.m_rules.gateway, {}});
        m_owners.push_back(nullptr);
    }
}

bool Placement::endPoolStep() {
    std::vector<TrackedPrinter*> next;
    for (std::size_t i = 0; i < m_trial.size(); ++i) {
        if (m_why[i]) {
            m_said.push_back(m_watch.skipAddress(m_trial[i].address, *m_why[i]));
            if (m_owners[i]) next.push_back(m_owners[i]);
        } else if (m_owners[i]) {
            m_placed.push_back({m_owners[i], m_trial[i]});
        } else {
            m_clean.push_back(m_trial[i]);
        }
    }
    std::sort(m_clean.begin(), m_clean.end(),
              [](const Target& a, const Target& b) { return a.address < b.address; });
    placeClean(next);
    std::sort(next.begin(), next.end(), byAppearance);
    m_pending = std::move(next);
    if (m_pending.empty()) return false;
    if (m_clean.empty() && freePoolAddresses(1).empty()) {
        m_waiting = m_pending.size();  // the pool is used up; the others try again next round
        return false;
    }
    if (++m_probes >= kWatchProbesPerRound) return false;
    poolTrial();
    return true;
}

/// The lowest clean addresses to the pending printers not placed yet, in their order; the ones
/// left without join `next`.
void Placement::placeClean(std::vector<TrackedPrinter*>& next) {
    const auto placed = [&](const TrackedPrinter* printer) {
        return std::any_of(m_placed.begin(), m_placed.end(),
                           [&](const Placed& m) { return m.printer == printer; });
    };
    for (TrackedPrinter* printer : m_pending) {
        if (placed(printer) || std::find(next.begin(), next.end(), printer) != next.end()) continue;
        if (m_clean.empty()) {
            next.push_back(printer);
            continue;
        }
        Target target = m_clean.front();
        target.mac = *printer->mac;
        m_clean.erase(m_clean.begin());
        m_placed.push_back({printer, target});
    }
}

/// The pool address a printer was given by an earlier move, while it is not found held.
std::optional<Ipv4Address> Placement::ownPoolAddress(const TrackedPrinter& printer) const {
    for (const auto& [address, given] : m_watch.m_given)
        if (given.mac == *printer.mac && !m_watch.m_held.count(address) && !m_chosen.count(address))
            return address;
    return std::nullopt;
}

/// Up to `count` of the lowest pool addresses that are not given, held or chosen. An address
/// that another printer of the round answers from is passed over for good (and said so).
std::vector<Ipv4Address> Placement::freePoolAddresses(std::size_t count) {
    std::vector<Ipv4Address> free;
    for (const Ipv4Address& address : m_watch.m_rules.pool) {
        if (free.size() >= count) break;
        if (m_watch.m_held.count(address) || m_watch.m_given.count(address) || m_chosen.count(address))
            continue;
        const auto holder = std::find_if(m_known.begin(), m_known.end(),
                                         [&](const PrinterInfo& p) { return p.address == address; });
        if (holder != m_known.end()) {
            m_said.push_back(m_watch.skipAddress(address, "held by printer " + printable(holder->serial) +
                                                              " (" + printable(holder->mac) + ")"));
            continue;
        }
        free.push_back(address);
    }
    return free;
}

/// Sent and said in their order of appearance.
void Placement::finish() {
    std::sort(m_placed.begin(), m_placed.end(),
              [](const Placed& a, const Placed& b) { return byAppearance(a.printer, b.printer); });
    for (const Placed& placed : m_placed)
        m_moves.push_back({placed.printer->key, placed.target});
    if (m_waiting > 0 && m_watch.sayAgain("pool used up " + std::to_string(m_waiting)))
        m_said.push_back(PoolUsedUpEvent{m_waiting});
}

PlacementStep Placement::step() {
    PlacementStep said{std::move(m_said), m_probe};
    m_said.clear();
    return said;
}

}  // namespace quorvex::cli
