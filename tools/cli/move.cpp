#include "move.h"

#include <algorithm>
#include <future>

#include "apply.h"
#include "output.h"
#include "report.h"
#include "reserved.h"
#include "steps.h"

namespace quorvex::cli {

namespace {

using nlohmann::json;

/// Each refused line: said, and journaled as refused.
void reportRefused(Context& context, const CheckedTargets& checked) {
    for (std::size_t i = 0; i < checked.refused.size(); ++i) {
        printError(context.console,
                   linePrefix(checked.refused[i].line) + checked.refused[i].message + " (line not sent)");
        if (context.run && i < checked.refusedTargets.size())
            context.run->notSent(checked.refusedTargets[i], JournalOutcome::Refused,
                                 checked.refused[i].message);
    }
}

/// The probes' claims in the order of `targets`, which are some of `probedTargets` (serials resolved,
/// printers gone left out), matched by address. An address the probes did not ask is held by
/// someone unknown: nothing is sent there unchecked.
ConflictProbeResult claimsOf(const std::vector<Target>& targets, const std::vector<Target>& probedTargets,
                             ConflictProbeResult probed) {
    if (probed.status != Status::Ok) return probed;
    std::vector<AddressClaims> claims;
    for (const Target& target : targets) {
        std::size_t k = 0;
        while (k < probedTargets.size() && k < probed.addresses.size() &&
               probedTargets[k].address != target.address)
            ++k;
        if (k < probedTargets.size() && k < probed.addresses.size()) {
            claims.push_back(probed.addresses[k]);
            continue;
        }
        AddressClaims unknown;
        unknown.address = target.address;
        unknown.heldByUnknown = true;
        claims.push_back(unknown);
    }
    probed.addresses = std::move(claims);
    return probed;
}

/// A target whose MAC no printer answered the discovery with is refused (an undo's printer that
/// no longer answers is left alone); the others stay.
void refuseWhatDidNotAnswer(CheckedTargets& resolved, const std::vector<PrinterInfo>& known, MoveKind kind) {
    std::vector<Target> found;
    for (const Target& target : resolved.accepted) {
        const bool answers = std::any_of(known.begin(), known.end(), [&](const PrinterInfo& p) {
            return MacAddress::parse(p.mac) == target.mac;
        });
        if (answers) {
            found.push_back(target);
            continue;
        }
        resolved.refused.push_back(
            {target.line, kind == MoveKind::Undo
                              ? "printer " + target.mac.toString() + " no longer answers: left alone"
                              : "no printer answered with this MAC (" + target.mac.toString() +
                                    ") in the discovery just now; --unseen sends anyway"});
        resolved.refusedTargets.push_back(target);
    }
    resolved.accepted = std::move(found);
}

/// Undo: each target whose address is in use is left alone (said, journaled and refused in
/// `checked`); the others stay accepted.
void leaveAloneWhatIsInUse(Context& context, CheckedTargets& checked, const ConflictCheck& check) {
    CheckedTargets left;
    for (std::size_t k = 0; k < check.conflicts.size(); ++k) {
        left.refused.push_back({check.conflicts[k].line, check.conflicts[k].message + ": left alone"});
        left.refusedTargets.push_back(checked.accepted[check.conflicting[k]]);
    }
    reportRefused(context, left);
    std::vector<Target> rest;
    for (std::size_t i = 0; i < checked.accepted.size(); ++i)
        if (std::find(check.conflicting.begin(), check.conflicting.end(), i) == check.conflicting.end())
            rest.push_back(checked.accepted[i]);
    checked.accepted = std::move(rest);
    checked.refused.insert(checked.refused.end(), left.refused.begin(), left.refused.end());
}

/// Every target was refused, each said already: JSON lists them all, a batch's table says so;
/// returns `code`.
ExitCode nothingLeft(Context& context, const CheckedTargets& checked, bool asJson, Style style,
                     ExitCode code) {
    if (asJson)
        context.console.out << jsonText(
            {{"sent", false}, {"errors", errorsJson(checked.refused)}, {"more_errors", 0}});
    else if (style == Style::Batch)
        context.console.out << sentAndRefusedText(0, checked.refused.size()) << "\n";
    return code;
}

/// The targets of `inUse` (addresses in use or kept for another printer): a plan stops whole
/// (journaled, exit 4); an undo leaves them alone and goes on while any target is left. None when
/// the command goes on.
std::optional<ExitCode> settleAddressesInUse(Context& context, CheckedTargets& checked,
                                             const ConflictCheck& inUse, MoveKind kind, bool asJson,
                                             Style style) {
    if (inUse.conflicts.empty()) return std::nullopt;
    if (kind == MoveKind::Plan) {
        journalConflicts(context, checked.accepted, inUse);
        const std::size_t lines =
            style == Style::Batch ? checked.accepted.size() + checked.refused.size() : 0;
        return finishJournal(context,
                             refusedWhole(context, inUse.conflicts, asJson, ExitCode::AddressInUse, lines));
    }
    leaveAloneWhatIsInUse(context, checked, inUse);
    if (!checked.accepted.empty()) return std::nullopt;
    return finishJournal(context, nothingLeft(context, checked, asJson, style, ExitCode::AddressInUse));
}

/// Sends the accepted targets and reports them; `addressRefusals` of `checked.refused` came from
/// the address check, the rest later.
ExitCode sendAndReport(Context& context, const CheckedTargets& checked, std::size_t addressRefusals,
                       const std::vector<PrinterInfo>& known, bool asJson, Style style) {
    if (const std::optional<NotSent> notSent = readyToSend(context)) {
        if (asJson) context.console.out << jsonText(notSentJson(notSent->message));
        return notSent->code;
    }
    const ApplyReport report = applyTargets(context, checked.accepted, known);
    if (context.run) context.run->outcomes(report.results, report.failure);
    if (report.failure) printError(context.console, *report.failure);
    const auto writeTable = [&](Console& console) {
        if (style == Style::Single) {
            printAssignResult(console, report.results.front());
            return;
        }
        printReportTable(console, report, true);
        const auto lines = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); };
        if (addressRefusals > 0)
            console.out << lines(addressRefusals) << " refused by the address check, not sent\n";
        if (checked.refused.size() > addressRefusals)
            console.out << lines(checked.refused.size() - addressRefusals)
                        << " refused (printer not found, named twice, or address in use), not sent\n";
        const auto sent = std::count_if(report.results.begin(), report.results.end(),
                                        [](const TargetResult& r) { return r.outcome != Outcome::NotSent; });
        console.out << sentAndRefusedText(static_cast<std::size_t>(sent), checked.refused.size()) << "\n";
    };
    if (asJson) {
        json body = reportJson(report);
        body["sent"] = true;
        body["refused"] = errorsJson(checked.refused);
        if (context.run) body["run"] = context.run->run();
        context.console.out << jsonText(body);
    } else {
        writeTable(context.console);
    }
    ExitCode code = exitCodeFor(report);
    if (code != ExitCode::NetworkFailure && code != ExitCode::JournalFailure && report.stoppedBy == 0 &&
        !checked.refused.empty())
        code = ExitCode::PartlySent;
    return finishJournal(context, reportWritten(context, report, code, writeTable));
}

}  // namespace

ExitCode moveTargets(Context& context, const std::vector<Target>& targets, bool force, bool asJson,
                     Style style, MoveKind kind, const CheckedTargets& refusedBefore, bool sendToUnseen) {
    AssignmentLock lock;
    if (const std::optional<std::string> refused = takeAssignmentLock(context, lock)) {
        if (asJson) context.console.out << jsonText(notSentJson(*refused));
        return ExitCode::NetworkFailure;
    }
    const std::optional<LocalInterface> local = context.core.localInterface(context.local);
    if (!local)
        return networkFailure(context,
                              failureText(Operation::Assignment, Status::NoLocalAddress, {}, context.local));
    if (context.run) context.run->setLocal(*local);
    std::optional<Reservations> reservations = readReservationsOrReport(context);
    if (!reservations) return finishJournal(context, ExitCode::JournalFailure);
    CheckedTargets checked = checkTargets(targets, *local, context.core.ownAddresses());
    const std::size_t addressRefusals = checked.refused.size();
    // What the caller refused comes first, as its input did.
    checked.refused.insert(checked.refused.begin(), refusedBefore.refused.begin(),
                           refusedBefore.refused.end());
    checked.refusedTargets.insert(checked.refusedTargets.begin(), refusedBefore.refusedTargets.begin(),
                                  refusedBefore.refusedTargets.end());
    if (checked.accepted.empty()) {
        for (std::size_t i = 0; context.run && i < checked.refusedTargets.size(); ++i)
            context.run->notSent(checked.refusedTargets[i], JournalOutcome::Refused,
                                 checked.refused[i].message);
        return finishJournal(context, refusedWhole(context, checked.refused, asJson, ExitCode::InvalidInput,
                                                   style == Style::Batch ? checked.refused.size() : 0));
    }
    reportRefused(context, checked);

    // The probes need no discovery answer: they run while the printers are discovered.
    // They ask for the targets as they stand now (a copy: the list changes below).
    const std::vector<Target> probedTargets = checked.accepted;
    std::future<ConflictProbeResult> probing;
    if (!force)
        probing = std::async(std::launch::async,
                             [&context, &probedTargets] { return probeTargets(context, probedTargets); });
    const std::optional<DiscoveryResult> known = discoverOrReport(context);
    if (!known) return ExitCode::NetworkFailure;
    if (context.run) context.run->setKnown(known->printers);
    learnFromDiscovery(context, *reservations, *known, context.run ? context.run->command() : "assign");
    // Targets named by serial number are the printers that answered with it, found just now.
    CheckedTargets resolved = resolveSerials(std::move(checked.accepted), known->printers);
    if (kind == MoveKind::Undo || !sendToUnseen) refuseWhatDidNotAnswer(resolved, known->printers, kind);
    reportRefused(context, resolved);
    checked.refused.insert(checked.refused.end(), resolved.refused.begin(), resolved.refused.end());
    checked.accepted = std::move(resolved.accepted);
    if (checked.accepted.empty())
        return finishJournal(context, nothingLeft(context, checked, asJson, style, ExitCode::InvalidInput));

    // An address the record keeps for another printer is as taken as one a host answers for,
    // --force or not: releasing it is the user's deliberate step.
    if (const std::optional<ExitCode> stopped = settleAddressesInUse(
            context, checked, reservedConflicts(checked.accepted, *reservations), kind, asJson, style))
        return *stopped;

    if (!force) {
        const ConflictCheck check = findConflicts(context, checked.accepted, *local, known->printers,
                                                  claimsOf(checked.accepted, probedTargets, probing.get()));
        if (check.failure) return networkFailure(context, *check.failure);
        if (const std::optional<ExitCode> stopped =
                settleAddressesInUse(context, checked, check, kind, asJson, style))
            return *stopped;
    }

    return sendAndReport(context, checked, addressRefusals, known->printers, asJson, style);
}

}  // namespace quorvex::cli
