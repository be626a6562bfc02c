// What an undo moves back, decided from the journal alone before anything is sent: the run's
// printers whose move was sent, each to its old address, unless the record says that printer may
// not go there (a MAC that names no single printer, a later run's move, an address another
// printer of the run goes back to first).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apply.h"
#include "quorvex/address_rules.h"
#include "quorvex/assignment.h"
#include "quorvex/journal.h"
#include "targets.h"

namespace quorvex::cli {

/// Where the latest move of a printer by another run than the one undone put it.
struct LaterMove {
    std::string run;
    std::string address;  ///< the move's new address, as the journal has it
    std::size_t order = 0;
};

/// The journal's rows as an undo needs them, taken one at a time in the journal's order: the
/// sent rows of the run, and each printer's latest sent move by any other run after the run began.
/// Memory grows with the run's rows and the printers moved since, not with the journal.
class UndoRecord {
  public:
    explicit UndoRecord(std::string run) : m_run(std::move(run)) {}
    void add(const JournalRow& row);

    const std::string& run() const { return m_run; }
    /// The journal holds the run (any row of it).
    bool anyRow() const { return m_anyRow; }

    struct SentRow {
        JournalRow row;
        std::size_t order = 0;
    };
    const std::vector<SentRow>& sent() const { return m_sent; }
    /// The latest move of `mac` by another run, when it came after `order`.
    std::optional<LaterMove> movedAfter(const MacAddress& mac, std::size_t order) const;
    /// The mask and gateway of the latest move that put `mac` at `address` before the run began,
    /// when the record holds one with both.
    std::optional<NetParams> settingsBefore(const MacAddress& mac, const Ipv4Address& address) const;

  private:
    std::string m_run;
    bool m_anyRow = false;
    std::size_t m_order = 0;
    std::vector<SentRow> m_sent;
    std::map<MacAddress, LaterMove> m_later;
    std::map<std::pair<MacAddress, Ipv4Address>, NetParams> m_settings;
};

/// What the undo's options add: mask and gateway for old addresses outside the adapter's subnet,
/// and the later runs the user lets it reach over (--force RUN).
struct UndoOptions {
    std::optional<Subnet> subnet;  ///< the adapter's
    std::optional<Ipv4Address> mask;
    std::optional<Ipv4Address> gateway;
    std::set<std::string> forced;
};

struct UndoPlan {
    std::vector<Target> targets;
    /// Left alone by the record, each with its reason ("...: left alone"), and their targets.
    CheckedTargets refused;
    std::vector<std::string> warnings;     ///< rows that name no printer or old address: skipped
    std::vector<std::string> notes;        ///< printers that go back over a later run's move (--force)
    std::vector<std::string> unusedForce;  ///< --force runs that put no printer of the run where it is
};

/// Every printer of the run whose move was sent goes back, once, to its old address: the first
/// sent row of each MAC counts. Left alone (refused, named): a MAC that names no single printer
/// (group, broadcast, all zeros); a printer that a later run moved (its latest such run put it
/// where it is now) unless that run is in `options.forced`; a printer whose old address is also
/// the old address of a printer before it in the run that goes back (two printers never share an
/// address, so only the first goes back); a printer whose old address lies outside the adapter's
/// subnet when neither the record (an earlier move to that address) nor --mask and --gateway give
/// its mask and gateway.
UndoPlan planUndo(const UndoRecord& record, const UndoOptions& options);

}  // namespace quorvex::cli
