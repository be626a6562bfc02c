// Moving printers, shared by assign, batch and onekey: the checks against the live network,
// sending, and confirming by discovering again and asking ARP who holds each new address.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "quorvex/address_rules.h"
#include "quorvex/assignment.h"
#include "quorvex/confirmation.h"
#include "quorvex/discovery.h"
#include "targets.h"

namespace quorvex::cli {

using Outcome = ConfirmOutcome;
/// "confirmed", "replied but not confirmed", "no answer", "not sent".
std::string_view outcomeText(Outcome outcome);
/// The same as a JSON key: "confirmed", "replied_not_confirmed", "no_answer", "not_sent".
std::string_view outcomeKey(Outcome outcome);

struct TargetResult {
    Target target;
    std::string macText;  ///< the printer's own form when it answered discovery
    NetParams sent{};
    Outcome outcome = Outcome::NotSent;
    int sends = 0;  ///< request batches that carried this target
    /// Every distinct reply that names its MAC (at most AttributedReplies::kPerEntry).
    std::vector<std::string> replies;
    std::optional<Ipv4Address> answersFrom;  ///< where the printer answers after the assignment
    /// Why it is not confirmed, in words, when more than "did not answer" was seen.
    std::optional<std::string> seen;
};

struct ApplyReport {
    std::vector<TargetResult> results;      ///< in the order of the targets
    std::vector<std::string> otherReplies;  ///< replies that name none of the targets
    std::optional<std::string> failure;     ///< the network failure that stopped sending
    /// A target's "sent" row could not be written: neither it nor any target after it was sent,
    /// and no printer was sent again (the ones sent are confirmed).
    std::optional<std::string> journalFailure;
    int stoppedBy = 0;  ///< the signal that ended sending and confirming early (see StopSignal)
};

/// The MAC as the printer itself writes it, else the printers' usual form.
std::string macTextFor(const MacAddress& mac, const std::vector<PrinterInfo>& known);
struct CheckedTargets {
    std::vector<Target> accepted;        ///< each with the mask and gateway the check settled
    std::vector<RowError> refused;       ///< each with the rule it breaks, in the core's words
    std::vector<Target> refusedTargets;  ///< the targets of `refused`, in its order
};
/// The core's address check (checkAddressPlan) of every target against the PC's adapter `local`
/// and the PC's own addresses: mask and gateway given or the adapter's.
CheckedTargets checkTargets(const std::vector<Target>& targets, const LocalInterface& local,
                            std::span<const Ipv4Address> ownAddresses);

struct ConflictCheck {
    std::vector<RowError> conflicts;
    std::vector<std::size_t> conflicting;  ///< the index of each conflict's target
    /// The conflicts (indices into `conflicts`) where another host only probed for the address:
    /// it wants it, but nobody claims it yet, so it may be free again later.
    std::vector<std::size_t> onlyProbed;
    std::optional<std::string> failure;  ///< the ARP check could not run
};
/// The ARP conflict probes of every target at once.
ConflictProbeResult probeTargets(Context& context, const std::vector<Target>& targets);
/// Targets that another printer answers from, or that the probes show held or wanted by any host
/// but the target's printer itself. What a discovery answer says never spares a target its probes.
ConflictCheck findConflicts(Context& context, const std::vector<Target>& targets, const LocalInterface& local,
                            const std::vector<PrinterInfo>& known, const ConflictProbeResult& probed);
/// The same, probing first.
ConflictCheck findConflicts(Context& context, const std::vector<Target>& targets, const LocalInterface& local,
                            const std::vector<PrinterInfo>& known);

/// Names the printer of every target given by serial number, from one discovery's printers:
/// a serial that no printer or more than one printer answers with refuses its target, and so
/// does a printer that an earlier target names already. `targets` keeps the rest.
CheckedTargets resolveSerials(std::vector<Target> targets, const std::vector<PrinterInfo>& known);

/// Sends every checked target (one request batch per mask and gateway; see checkTargets; each
/// target's "sent" row written just before its first request, and a row that cannot be written
/// stops the sending there: see ApplyReport::journalFailure), then
/// confirms them with the core's confirmation, which sends once more (at most twice) to every
/// printer that neither replied nor answers from its new address and ends as soon as every
/// printer is known: confirmed only where ARP shows the new address held by the printer's own
/// hardware address. A caught signal
/// (Console::stop) ends it early: no further request, discovery or ARP question; what was sent
/// and not yet confirmed says so.
ApplyReport applyTargets(Context& context, const std::vector<Target>& targets,
                         const std::vector<PrinterInfo>& known);

/// 0 when everything was sent and confirmed; 128 + the signal when one stopped it; 8 when the
/// journal stopped it.
ExitCode exitCodeFor(const ApplyReport& report);

nlohmann::json resultJson(const TargetResult& result);
/// MAC, address, status, reply: a row of the result table.
std::vector<std::string> resultRow(const TargetResult& result);

}  // namespace quorvex::cli
