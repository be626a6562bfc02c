// onekey: every printer found gets a free address of the PC's subnet that the record keeps for no
// printer, after its plan is shown and agreed to.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "command.h"
#include "output.h"
#include "quorvex/address_rules.h"
#include "quorvex/one_key.h"
#include "report.h"
#include "reserved.h"
#include "steps.h"

namespace quorvex::cli {

namespace {

struct OneKeyArgs {
    std::string mask;     ///< empty: the PC's adapter's
    std::string gateway;  ///< empty: the PC's adapter's
    bool yes = false;
    bool json = false;
};

using nlohmann::json;

bool isYes(std::string answer) {
    answer.erase(
        std::remove_if(answer.begin(), answer.end(), [](unsigned char c) { return std::isspace(c); }),
        answer.end());
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

/// What the adapter cannot lend no printer and no free address changes: said first, and in
/// `body`. False when it cannot lend what is not given.
bool adapterLends(Context& context, const std::optional<Ipv4Address>& mask,
                  const std::optional<Ipv4Address>& gateway, json& body) {
    Console& console = context.console;
    if (const std::optional<LocalInterface> local = context.core.localInterface(context.local)) {
        if (const std::optional<AddressProblem> problem = adapterProblem(!mask, !gateway, *local)) {
            printError(console, problem->text() + ": nothing sent");
            body["local"] = localJson(*local);
            body["errors"] = json::array({{{"message", problem->text()}}});
            return false;
        }
        // Free addresses come from the adapter's own subnet, whatever mask the printers are given.
        if (const ScanPlan scanPlan = planFreeScan(*local, std::nullopt); scanPlan.problem) {
            const std::string text = "no free address to offer: " + scanPlan.problemText();
            printError(console, text + ": nothing sent");
            body["local"] = localJson(*local);
            body["errors"] = json::array({{{"message", text}}});
            return false;
        }
    }
    return true;
}

/// The plan in `body` and, without --json, as tables on standard output; each free address passed
/// over is a note.
void showPlan(Console& console, const OneKeyPlan& plan, const DiscoveryResult& found,
              const FreeParted& offered, bool asJson, json& body) {
    std::vector<std::vector<std::string>> planRows{{"SERIAL", "MAC", "ADDRESS", "NEW ADDRESS"}};
    for (const OneKeyMove& move : plan.moves) {
        body["plan"].push_back({{"serial", printable(move.printer.serial)},
                                {"mac", printable(move.printer.mac)},
                                {"address", move.printer.address.toString()},
                                {"new_address", move.plan.address.toString()},
                                {"mask", move.plan.mask.toString()},
                                {"gateway", move.plan.gateway.toString()}});
        planRows.push_back({printable(move.printer.serial), printable(move.printer.mac),
                            move.printer.address.toString(), move.plan.address.toString()});
    }
    std::vector<std::vector<std::string>> leftRows{{"SERIAL", "MAC", "ADDRESS", "REASON"}};
    for (const OneKeyLeftOut& left : plan.leftOut) {
        body["unassigned"].push_back({{"serial", printable(left.printer.serial)},
                                      {"mac", printable(left.printer.mac)},
                                      {"address", left.printer.address.toString()},
                                      {"reason", left.reason}});
        leftRows.push_back({printable(left.printer.serial), printable(left.printer.mac),
                            left.printer.address.toString(), left.reason});
    }
    for (const Reservation& reservation : offered.reserved)
        body["reserved"].push_back({{"address", reservation.address.toString()},
                                    {"mac", reservation.mac.toString()},
                                    {"serial", printable(reservation.serial)},
                                    {"since", reservation.since}});
    for (std::size_t i = 0; i < offered.reserved.size() && i < kMaxListedErrors; ++i)
        printNote(console, "free address " + printable(reservedText(offered.reserved[i])) + ": not offered");
    if (offered.reserved.size() > kMaxListedErrors)
        printNote(console, "... and " + std::to_string(offered.reserved.size() - kMaxListedErrors) +
                               " more reserved addresses not offered");
    for (std::size_t i = 0; i < plan.skipped.size(); ++i) {
        const OneKeySkippedAddress& skipped = plan.skipped[i];
        body["skipped"].push_back({{"address", skipped.address.toString()}, {"reason", skipped.reason}});
        if (i < kMaxListedErrors)
            printNote(console,
                      "free address " + skipped.address.toString() + " passed over: " + skipped.reason);
    }
    if (plan.skipped.size() > kMaxListedErrors)
        printNote(console, "... and " + std::to_string(plan.skipped.size() - kMaxListedErrors) +
                               " more free addresses passed over");
    if (!asJson) {
        console.out << "plan: " << plan.moves.size() << " of " << found.printers.size() << " printers, "
                    << offered.free.size() << " free addresses"
                    << (offered.reserved.empty()
                            ? std::string()
                            : ", " + std::to_string(offered.reserved.size()) + " reserved")
                    << "\n";
        if (!plan.moves.empty()) console.out << formatTable(planRows);
        if (!plan.leftOut.empty()) console.out << "left as they are:\n" << formatTable(leftRows);
    }
}

/// Without --yes the plan is applied only after a yes at a terminal; false when not (said).
bool planAccepted(Console& console, const OneKeyPlan& plan) {
    if (!console.inIsTerminal) {
        printError(console, "plan not applied: standard input is not a terminal; pass --yes to assign");
        return false;
    }
    console.err << "Assign these " << plan.moves.size() << " addresses? [y/N] " << std::flush;
    std::string answer;
    std::getline(console.in, answer);
    if (!isYes(answer)) {
        printNote(console, "plan not applied");
        return false;
    }
    return true;
}

/// The conflict check of every move: a target in use, or a check that could not run, stops the
/// whole plan (said, journaled and in `body`); its exit code then.
std::optional<ExitCode> planBlocked(Context& context, const std::vector<Target>& targets,
                                    const DiscoveryResult& found, const Reservations& reservations,
                                    json& body) {
    Console& console = context.console;
    // The plan offers no reserved address; checked again as every move is.
    ConflictCheck check = reservedConflicts(targets, reservations);
    if (check.conflicts.empty()) check = findConflicts(context, targets, found.local, found.printers);
    if (check.failure) return networkFailure(context, *check.failure);
    if (!check.conflicts.empty()) {
        json errors = json::array();
        for (const RowError& error : check.conflicts) {
            printError(console, error.message + ": nothing sent");
            errors.push_back({{"message", error.message}});
        }
        journalConflicts(context, targets, check);
        body["errors"] = errors;
        return ExitCode::AddressInUse;
    }
    return std::nullopt;
}

/// The plan agreed to: checked for conflicts, sent, confirmed and reported (in `body` with --json);
/// a printer left out makes a success NotConfirmed. What ends it before the first request ends
/// through `finish`.
ExitCode applyPlan(Context& context, const OneKeyPlan& plan, const DiscoveryResult& found,
                   const Reservations& reservations, bool asJson, json& body,
                   const std::function<ExitCode(ExitCode)>& finish) {
    Console& console = context.console;
    std::vector<Target> targets;
    for (const OneKeyMove& move : plan.moves)
        targets.push_back({0, move.mac, move.plan.address, move.plan.mask, move.plan.gateway, {}});
    if (context.run) {
        context.run->setLocal(found.local);
        context.run->setKnown(found.printers);
    }
    if (const std::optional<ExitCode> blocked = planBlocked(context, targets, found, reservations, body))
        return finish(*blocked);
    if (const std::optional<NotSent> notSent = readyToSend(context)) {
        body["errors"] = json::array({{{"message", notSent->message}}});
        return finish(notSent->code);
    }
    const ApplyReport report = applyTargets(context, targets, found.printers);
    if (context.run) {
        context.run->outcomes(report.results, report.failure);
        body["run"] = context.run->run();
    }
    if (report.failure) printError(console, *report.failure);
    body.update(reportJson(report));
    body["applied"] = true;
    if (!asJson) printReportTable(console, report, false);
    const ExitCode code = exitCodeFor(report);
    if (asJson) console.out << jsonText(body);
    return finishJournal(
        context, reportWritten(context, report,
                               code == ExitCode::Ok && !plan.leftOut.empty() ? ExitCode::NotConfirmed : code,
                               [&](Console& onError) { printReportTable(onError, report, false); }));
}

ExitCode runOneKey(Context& context, const OneKeyArgs& args) {
    Console& console = context.console;
    std::optional<Ipv4Address> mask;
    std::optional<Ipv4Address> gateway;
    if (const std::optional<std::string> problem =
            parseMaskAndGateway(args.mask, args.gateway, mask, gateway))
        return rowErrors(context, {{0, *problem}}, args.json, ExitCode::InvalidInput);
    RunJournal journal(context.journal, "onekey");
    if (const std::optional<ExitCode> refused = startJournal(context, journal, args.json)) return *refused;
    json body = {{"plan", json::array()},
                 {"unassigned", json::array()},
                 {"skipped", json::array()},
                 {"reserved", json::array()},
                 {"applied", false}};
    const auto finish = [&](ExitCode code) {
        code = finishJournal(context, code);
        if (args.json) console.out << jsonText(body);
        return code;
    };
    if (!adapterLends(context, mask, gateway, body)) return finish(ExitCode::InvalidInput);
    // The plan is made with the lock held: from what the last assignment left.
    AssignmentLock lock;
    if (const std::optional<std::string> refused = takeAssignmentLock(context, lock)) {
        body["errors"] = json::array({{{"message", *refused}}});
        return finish(ExitCode::NetworkFailure);
    }
    std::optional<Reservations> reservations = readReservationsOrReport(context);
    if (!reservations) return finish(ExitCode::JournalFailure);
    const std::optional<DiscoveryResult> found = discoverOrReport(context);
    if (!found) return ExitCode::NetworkFailure;
    learnFromDiscovery(context, *reservations, *found, "onekey");
    body["local"] = localJson(found->local);
    if (found->printers.empty()) {
        printNote(console, "no printer answered: nothing to do");
        return finish(ExitCode::Ok);
    }
    FreeScanOptions scanOptions;
    scanOptions.local = context.local;
    const FreeScanResult scan = context.core.scanFree(scanOptions);
    if (scan.status != Status::Ok) return networkFailure(context, scanFailureText(scan, context.local));

    // An address the record keeps is offered to no printer, not even its own (after the discovery
    // above, a reserved printer that answers is at its reserved address, so it is not free).
    const FreeParted offered = partFree(scan.freeAddresses, *reservations);
    const OneKeyPlan plan =
        planOneKey(found->printers, offered.free, mask, gateway, found->local, context.core.ownAddresses());
    showPlan(console, plan, *found, offered, args.json, body);
    if (plan.moves.empty()) {
        printError(console, "no free address for any printer: nothing sent");
        return finish(ExitCode::NotApplied);
    }

    if (!args.yes && !planAccepted(console, plan)) return finish(ExitCode::NotApplied);

    return applyPlan(context, plan, *found, *reservations, args.json, body, finish);
}

}  // namespace

Command addOneKeyCommand(CLI::App& app) {
    const auto args = std::make_shared<OneKeyArgs>();
    CLI::App* oneKey =
        app.add_subcommand("onekey", "give every printer found a free address of the PC's subnet");
    oneKey->add_option("--mask", args->mask, "subnet mask (default: the PC's adapter)")->type_name("M");
    oneKey->add_option("--gateway", args->gateway, "gateway (default: the PC's adapter)")->type_name("G");
    oneKey->add_flag("--yes", args->yes, "apply the plan without asking");
    oneKey->add_flag("--json", args->json, "as JSON");
    return {oneKey, [args](Context& context) { return runOneKey(context, *args); }};
}

}  // namespace quorvex::cli
