#include "undo_plan.h"

#include <algorithm>

#include "output.h"
#include "quorvex/address_rules.h"
#include "quorvex/journal_source.h"

namespace quorvex::cli {

void UndoRecord::add(const JournalRow& row) {
    const std::size_t order = m_order++;
    // The run may be named by its short id: its first row gives the whole one.
    if (m_anyRow ? row.run == m_run : journalRunMatches(row.run, m_run)) {
        m_run = row.run;
        m_anyRow = true;
        if (row.outcome == JournalOutcome::Sent) m_sent.push_back({row, order});
        return;
    }
    if (!journalOutcomeSent(row.outcome)) return;
    const std::optional<MacAddress> mac = MacAddress::parse(row.mac);
    if (!mac) return;
    if (!m_anyRow) {
        // Before the run: what put each printer where the run found it, for going back there.
        const std::optional<Ipv4Address> address = Ipv4Address::parse(row.newAddress);
        const std::optional<Ipv4Address> mask = Ipv4Address::parse(row.mask);
        const std::optional<Ipv4Address> gateway = Ipv4Address::parse(row.gateway);
        if (address && mask && gateway) m_settings[{*mac, *address}] = NetParams{*mask, *gateway};
        return;
    }
    // Only what came after the run began can have moved its printers since.
    m_later[*mac] = {row.run, row.newAddress, order};
}

std::optional<NetParams> UndoRecord::settingsBefore(const MacAddress& mac, const Ipv4Address& address) const {
    const auto found = m_settings.find({mac, address});
    if (found == m_settings.end()) return std::nullopt;
    return found->second;
}

std::optional<LaterMove> UndoRecord::movedAfter(const MacAddress& mac, std::size_t order) const {
    const auto later = m_later.find(mac);
    if (later == m_later.end() || later->second.order < order) return std::nullopt;
    return later->second;
}

namespace {

/// Judges the run's rows one by one, in their order.
class UndoPlanner {
  public:
    UndoPlanner(const UndoRecord& record, const UndoOptions& options)
        : m_record(record), m_options(options) {}

    void judge(const UndoRecord::SentRow& sent) {
        const JournalRow& row = sent.row;
        const MacCheck mac = checkPrinterMac(row.mac);
        if (mac.problem && mac.problem->rule == MacRule::Unreadable) {
            m_plan.warnings.push_back("a row of run " + m_record.run() + " names no usable MAC " +
                                      quotedField(row.mac) + ": left alone");
            return;
        }
        if (!m_seen.insert(mac.mac).second) return;  // the printer's later steps of the run
        const std::optional<Ipv4Address> old = Ipv4Address::parse(row.oldAddress);
        Target target;
        target.mac = mac.mac;
        if (old) target.address = *old;
        if (mac.problem) {
            // A forged answer can claim such a MAC; a request to it would reach every printer.
            refuse(target, "a row of run " + m_record.run() + ": " + mac.problem->text() + ": left alone");
            return;
        }
        if (!old) {
            m_plan.warnings.push_back("printer " + mac.mac.toString() +
                                      ": its old address is not in the journal (it did not answer "
                                      "discovery before its move): left alone");
            return;
        }
        if (const std::optional<LaterMove> later = m_record.movedAfter(mac.mac, sent.order)) {
            if (!m_options.forced.contains(later->run) &&
                !m_options.forced.contains(journalShortRun(later->run))) {
                refuse(target, "printer " + mac.mac.toString() + " was moved to " + later->address +
                                   " by run " + later->run + " later: left alone (--force " + later->run +
                                   " moves it back anyway)");
                return;
            }
            m_usedForce.insert(later->run);
            m_usedForce.insert(journalShortRun(later->run));
            m_plan.notes.push_back("printer " + mac.mac.toString() + " was moved to " + later->address +
                                   " by run " + later->run + " later: --force " + later->run +
                                   " moves it back");
        }
        if (const auto first = std::find_if(m_plan.targets.begin(), m_plan.targets.end(),
                                            [&](const Target& t) { return t.address == *old; });
            first != m_plan.targets.end()) {
            refuse(target, "printer " + mac.mac.toString() + ": " + old->toString() +
                               " is also the old address of " + first->mac.toString() +
                               "; only the first goes back: left alone");
            return;
        }
        if (!m_options.subnet || !m_options.subnet->contains(*old)) {
            // Another segment: its mask and gateway as the record or the user gives them.
            if (const std::optional<NetParams> before = m_record.settingsBefore(mac.mac, *old)) {
                target.mask = before->mask;
                target.gateway = before->gateway;
            } else if (m_options.mask && m_options.gateway) {
                target.mask = m_options.mask;
                target.gateway = m_options.gateway;
            } else {
                refuse(target, "printer " + mac.mac.toString() + ": its old address " + old->toString() +
                                   " lies outside the adapter's subnet" +
                                   (m_options.subnet ? " " + m_options.subnet->toString() : std::string()) +
                                   " and the journal holds no mask and gateway for it: left alone "
                                   "(--mask and --gateway give them)");
                return;
            }
        }
        m_plan.targets.push_back(target);
    }

    UndoPlan finish() {
        for (const std::string& run : m_options.forced)
            if (!m_usedForce.contains(run)) m_plan.unusedForce.push_back(run);
        return std::move(m_plan);
    }

  private:
    void refuse(const Target& target, std::string reason) {
        m_plan.refused.refused.push_back({target.line, std::move(reason)});
        m_plan.refused.refusedTargets.push_back(target);
    }

    const UndoRecord& m_record;
    const UndoOptions& m_options;
    UndoPlan m_plan;
    std::set<MacAddress> m_seen;
    std::set<std::string> m_usedForce;
};

}  // namespace

UndoPlan planUndo(const UndoRecord& record, const UndoOptions& options) {
    UndoPlanner planner(record, options);
    for (const UndoRecord::SentRow& sent : record.sent())
        planner.judge(sent);
    return planner.finish();
}

}  // namespace quorvex::cli
