// The watch's round decisions driven as the watch's loop drives them, without a core: the
// printers that answer a round, the addresses its probes find held and what each move comes to
// are given as tables; what the watch decides comes back as a few words an event.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "watch_round.h"

namespace quorvex::cli::round_testing {

inline Ipv4Address ip(std::string_view text) {
    return *Ipv4Address::parse(text);
}

/// The MAC text 02-51-56-<kind>-<n>.
inline std::string macOf(int kind, int n) {
    char mac[24];
    std::snprintf(mac, sizeof mac, "02-51-56-%02X-%02X-%02X", kind & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
    return mac;
}

inline const LocalInterface kLocal{"lab0", 2, ip("203.0.113.10"), ip("255.255.255.0"), ip("203.0.113.1")};

/// Printer `n` (MAC 02-51-56-04-00-nn), named by its serial in the outlines.
inline PrinterInfo printer(int n, std::string_view address, std::string serial = "") {
    return {macOf(0x04, n), serial.empty() ? "P" + std::to_string(n) : serial, ip(address)};
}

/// A pool of .100 to .109 of the PC's network, no plan, no filter.
inline WatchRules poolRules(std::string_view last = "203.0.113.109") {
    WatchRules rules;
    rules.local = kLocal;
    rules.own = {kLocal.address};
    rules.range = ScanTargets::parse("203.0.113.100-" + std::string(last));
    rules.pool = poolOfRange(*rules.range, {}, {}, rules.local, rules.own).usable;
    rules.run = "R1";
    // These rounds move a printer in its first round; the second-sighting rule has tests of its own.
    rules.sightingsBeforeMove = 1;
    return rules;
}

/// What the network does in one round: addresses the probes find held by a live host, and what
/// the moves of printers (by serial) come to; the others are confirmed.
struct Network {
    std::set<std::string> liveHosts;
    std::map<std::string, Outcome> outcomes;
    std::vector<PrinterInfo> otherSources;
};

/// Each event in a few words: "seen P1", "moving P1 -> 203.0.113.100 attempt 1", ...
struct Outline {
    std::string operator()(const SeenEvent& e) const { return "seen " + e.printer.serial; }
    std::string operator()(const LeftAloneEvent& e) const {
        return "left alone " + e.printer.serial + ": " + e.reason;
    }
    std::string operator()(const AddressSkippedEvent& e) const {
        return "skipped " + e.address.toString() + ": " + e.reason;
    }
    std::string operator()(const AddressDeferredEvent& e) const {
        return "deferred " + e.address.toString() + ": " + e.reason;
    }
    std::string operator()(const WaitingEvent& e) const {
        return "waiting " + e.printer.serial + ": " + e.reason;
    }
    std::string operator()(const DroppedEvent& e) const { return "dropped " + std::to_string(e.printers); }
    std::string operator()(const PoolUsedUpEvent& e) const { return "used up " + std::to_string(e.waiting); }
    std::string operator()(const MovingEvent& e) const {
        return "moving " + e.printer.serial + " -> " + e.target.address.toString() + " attempt " +
               std::to_string(e.attempt);
    }
    std::string operator()(const ConfirmedEvent& e) const {
        return "confirmed " + e.printer.serial + " at " + e.to.toString();
    }
    std::string operator()(const NotConfirmedEvent& e) const {
        return "not confirmed " + e.printer.serial + " attempt " + std::to_string(e.attempt) +
               (e.retry ? " retry" : "");
    }
    std::string operator()(const GivenUpEvent& e) const {
        return "given up " + e.printer.serial + ": " + e.reason;
    }
    std::string operator()(const AttemptsSpentEvent& e) const {
        return "given up " + e.printer.serial + " after " + std::to_string(e.attempts);
    }
    std::string operator()(const WarningEvent& e) const { return "warning: " + e.message; }
    std::string operator()(const FailureEvent& e) const { return "failure: " + e.message; }
};

using Lines = std::vector<std::string>;

/// The watch's state, driven a round at a time as the watch's loop drives it; the rows the
/// record learns from the rounds' discoveries are taken as written (and kept in `learnt`).
struct Rounds {
    explicit Rounds(WatchRules rules, const Reservations& reservations = {}) : state(std::move(rules)) {
        state.takeReservations(reservations);
    }

    /// One round: its events outlined, in order. `probes` then holds the addresses of each probe.
    Lines round(const std::vector<PrinterInfo>& answers, const Network& network = {}) {
        Lines lines;
        const auto say = [&](const WatchEvents& events) {
            for (const WatchEvent& event : events)
                lines.push_back(std::visit(Outline{}, event));
        };
        probes.clear();
        state.beginRound();
        DiscoveryResult found;
        found.printers = answers;
        found.otherSources = network.otherSources;
        const Sighting sighting = state.follow(found);
        say(sighting.events);
        const std::vector<JournalRow> seen = state.sightings(found, sighting.spared, "2026-12-17T22:44:33Z");
        state.recorded(seen);
        learnt.insert(learnt.end(), seen.begin(), seen.end());
        if (sighting.movers.empty()) return lines;
        Placement placement(state, sighting.movers, found.printers);
        for (PlacementStep step = placement.start();;) {
            say(step.events);
            if (step.probe.empty()) break;
            step = placement.probed(probe(step.probe, network));
        }
        const std::vector<Move>& moves = placement.moves();
        say(state.give(moves));
        std::vector<TargetResult> results;
        for (const Move& move : moves) {
            const std::string& serial = state.tracked(move.key)->serial;
            const auto scripted = network.outcomes.find(serial);
            TargetResult& result = results.emplace_back();
            result.target = move.target;
            result.outcome = scripted == network.outcomes.end() ? Outcome::Confirmed : scripted->second;
            if (result.outcome == Outcome::Confirmed) result.answersFrom = move.target.address;
        }
        say(state.settle(moves, results));
        return lines;
    }

    ConflictCheck probe(const std::vector<Target>& targets, const Network& network) {
        ConflictCheck check;
        Lines& asked = probes.emplace_back();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::string address = targets[i].address.toString();
            asked.push_back(address);
            if (probedFor.count(address)) {
                check.onlyProbed.push_back(check.conflicts.size());
                check.conflicts.push_back(
                    {0, address + " is being taken by another host (0A-00-00-00-00-77 probes for it)"});
                check.conflicting.push_back(i);
                continue;
            }
            if (!network.liveHosts.count(address)) continue;
            check.conflicts.push_back({0, address + " is held by a live host (0A-00-00-00-00-99)"});
            check.conflicting.push_back(i);
        }
        return check;
    }

    /// Where each printer is reserved, lowest address first: "203.0.113.100 P1".
    Lines reserved() const {
        Lines kept;
        for (const Reservation& r : state.reserved())
            kept.push_back(r.address.toString() + " " + r.serial);
        return kept;
    }

    WatchState state;
    std::set<std::string> probedFor;  ///< addresses another host only probes for, round after round
    std::vector<Lines> probes;
    std::vector<JournalRow> learnt;
};

/// The lines of `said` that start with `prefix`.
inline Lines starting(const Lines& said, const std::string& prefix) {
    Lines found;
    for (const std::string& line : said)
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

}  // namespace quorvex::cli::round_testing
