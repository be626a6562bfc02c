// Where a round's movers go: the plan's address of each, or pool addresses checked by the address
// rules and probed a step at a time (see Placement in watch_round.h).
#include <algorithm>

#include "output.h"
#include "watch_round.h"

namespace quorvex::cli {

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
        const bool onlyProbed =
            std::find(found.onlyProbed.begin(), found.onlyProbed.end(), k) != found.onlyProbed.end();
        for (std::size_t i = 0; i < m_trial.size(); ++i)
            if (m_trial[i].address == address) {
                m_why[i] = found.conflicts[k].message;
                m_onlyProbed[i] = onlyProbed;
            }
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
        m_onlyProbed.assign(m_trial.size(), false);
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

/// The plan's address of each printer (WatchState::choose kept back those whose address the
/// record keeps for another printer); one found in use leaves its printer alone (a plan names no
/// other address for it).
void Placement::planTrial() {
    for (TrackedPrinter* printer : m_pending) {
        Target target = *m_watch.planned(*printer);
        target.mac = *printer->mac;
        m_trial.push_back(target);
    }
    m_owners = std::move(m_pending);
    m_pending.clear();
}

bool Placement::endPlanStep() {
    for (std::size_t i = 0; i < m_trial.size(); ++i) {
        if (m_why[i] && m_onlyProbed[i]) {
            // Another host only wants it: the printer waits and asks again in a later round.
            m_watch.deferAddress(m_trial[i].address, *m_why[i], m_said);
            m_watch.wait(*m_owners[i], "its plan's address is deferred: " + *m_why[i], m_said);
        } else if (m_why[i])
            m_said.push_back(
                m_watch.giveUp(*m_owners[i], "its plan's address cannot be given: " + *m_why[i]));
        else
            m_placed.push_back({m_owners[i], m_trial[i]});
    }
    return false;
}

/// Pool addresses for the printers, in their order of appearance: each one's own address (the
/// record keeps it for the printer) if it has one, else the lowest free ones. A few more than needed are
/// probed at once, so that a held address costs no second probe; one found held is passed over for good.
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
        if (m_why[i] && m_onlyProbed[i]) {
            m_watch.deferAddress(m_trial[i].address, *m_why[i], m_said);
            ++m_deferrals;
            if (m_owners[i]) next.push_back(m_owners[i]);
        } else if (m_why[i]) {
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
    std::sort(next.begin(), next.end(), appearedBefore);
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

/// The pool address the record keeps for the printer (by this run or any earlier move), while
/// it is not found held.
std::optional<Ipv4Address> Placement::ownPoolAddress(const TrackedPrinter& printer) const {
    const Reservation* own = m_watch.m_reservations.held(*printer.mac);
    if (!own || !m_watch.usable(own->address) || m_watch.m_held.count(own->address) ||
        m_chosen.count(own->address) || m_watch.deferred(own->address))
        return std::nullopt;
    return own->address;
}

/// Up to `count` of the lowest pool addresses that are not reserved, held or chosen. An address
/// that another printer of the round answers from is passed over for good (and said so).
std::vector<Ipv4Address> Placement::freePoolAddresses(std::size_t count) {
    std::vector<Ipv4Address> free;
    for (const Ipv4Address& address : m_watch.m_rules.pool) {
        if (free.size() >= count) break;
        if (m_watch.m_held.count(address) || m_watch.m_reservations.find(address) ||
            m_chosen.count(address) || m_watch.deferred(address))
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
              [](const Placed& a, const Placed& b) { return appearedBefore(a.printer, b.printer); });
    for (const Placed& placed : m_placed)
        m_moves.push_back({placed.printer->key, placed.target});
    const auto& pool = m_watch.m_rules.pool;
    const bool deferrals =
        m_deferrals > 0 ||
        std::any_of(pool.begin(), pool.end(), [&](const Ipv4Address& a) { return m_watch.deferred(a); });
    if (m_waiting > 0 && !deferrals && m_watch.sayAgain("pool used up " + std::to_string(m_waiting)))
        m_said.push_back(PoolUsedUpEvent{m_waiting});
    // The printers of the round still without an address, each with its reason.
    const std::string reason = deferrals       ? "pool addresses deferred: other hosts probe for them"
                               : m_waiting > 0 ? "pool used up"
                                               : "no free address found this round";
    for (const TrackedPrinter* printer : m_pending)
        m_watch.wait(*printer, reason, m_said);
}

PlacementStep Placement::step() {
    PlacementStep said{std::move(m_said), m_probe};
    m_said.clear();
    return said;
}

}  // namespace quorvex::cli
