#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <tuple>

#include "apply.h"
#include "output.h"
#include "quorvex/address_rules.h"
#include "quorvex/one_key.h"
#include "quorvex/shown_text.h"
#include "targets.h"

namespace quorvex::cli {

namespace {

using nlohmann::json;

json errorsJson(const std::vector<RowError>& errors) {
    json list = json::array();
    for (const RowError& error : errors) {
        json item = {{"message", error.message}};
        if (error.line > 0) item["line"] = error.line;
        list.push_back(item);
    }
    return list;
}

ExitCode rowErrors(Context& context, const std::vector<RowError>& errors, bool asJson, ExitCode code,
                   std::size_t moreErrors = 0) {
    printRowErrors(context.console, errors, moreErrors);
    if (asJson)
        context.console.out << jsonText(
            {{"sent", false}, {"errors", errorsJson(errors)}, {"more_errors", moreErrors}});
    return code;
}

ExitCode networkFailure(Context& context, const std::string& text) {
    printError(context.console, text);
    return ExitCode::NetworkFailure;
}

/// The machine-wide assignment lock, taken before anything is planned and held to the end;
/// without it the refusal is said and nothing is sent.
std::optional<std::string> takeAssignmentLock(Context& context, AssignmentLock& lock) {
    lock = context.core.lockAssignments();
    if (lock.held()) return std::nullopt;
    const std::string text = lock.state == AssignmentLock::State::Busy
                                 ? std::string(kAssignmentLockBusy)
                                 : "could not take the machine-wide assignment lock" +
                                       (lock.error ? ": " + lock.error.message() : std::string());
    printError(context.console, text + ": nothing sent");
    return text;
}

std::optional<DiscoveryResult> discoverOrReport(Context& context) {
    DiscoveryOptions options;
    options.local = context.local;
    DiscoveryResult found = context.core.discover(options);
    if (found.status == Status::Ok) {
        warnAboutListening(context.console, found.listening, "printers");
        warnAboutOtherSources(context.console, found);
        return found;
    }
    printError(context.console,
               failureText(Operation::Discovery, found.status, found.systemError, context.local));
    return std::nullopt;
}

std::size_t confirmedCount(const ApplyReport& report) {
    return static_cast<std::size_t>(
        std::count_if(report.results.begin(), report.results.end(),
                      [](const TargetResult& r) { return r.outcome == Outcome::Confirmed; }));
}

json reportJson(const ApplyReport& report) {
    json results = json::array();
    for (const TargetResult& result : report.results)
        results.push_back(resultJson(result));
    json other = json::array();
    for (const std::string& reply : report.otherReplies)
        other.push_back({{"reply", printable(reply)}, {"reply_hex", hexBytes(reply)}});
    return {{"results", results},
            {"other_replies", other},
            {"confirmed", confirmedCount(report)},
            {"total", report.results.size()},
            {"failure", report.failure ? json(*report.failure) : json(nullptr)},
            {"interrupted", report.stoppedBy != 0 ? json(signalName(report.stoppedBy)) : json(nullptr)}};
}

void printReportTable(Console& console, const ApplyReport& report, bool withLines) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"MAC", "ADDRESS", "STATUS", "REPLY"});
    if (withLines) rows.front().insert(rows.front().begin(), "LINE");
    for (const TargetResult& result : report.results) {
        rows.push_back(resultRow(result));
        if (withLines) rows.back().insert(rows.back().begin(), std::to_string(result.target.line));
    }
    console.out << formatTable(rows);
    for (const std::string& reply : report.otherReplies)
        console.out << "other reply: " << printable(reply) << "\n";
    for (const TargetResult& result : report.results)
        if (result.seen && result.outcome != Outcome::Confirmed)
            console.out << linePrefix(result.target.line) << "not confirmed: " << *result.seen << "\n";
    console.out << confirmedCount(report) << " of " << report.results.size() << " confirmed\n";
}

void printAssignResult(Console& console, const TargetResult& result) {
    const std::string address = result.target.address.toString();
    if (result.outcome == Outcome::NotSent) return;
    console.out << printable(result.macText) << " -> " << address << " (mask " << result.sent.mask.toString()
                << ", gateway " << result.sent.gateway.toString() << ")\n";
    if (result.replies.empty()) console.out << "reply: (none)\n";
    for (const std::string& reply : result.replies)
        console.out << "reply: " << printable(reply) << "\n";
    if (result.outcome == Outcome::Confirmed)
        console.out << "confirmed: the printer answers from " << address << "\n";
    else if (result.seen)
        console.out << "not confirmed: " << *result.seen << "\n";
    else if (result.answersFrom)
        console.out << "not confirmed: the printer answers from " << result.answersFrom->toString() << "\n";
    else
        console.out << "not confirmed: the printer did not answer discovery\n";
}

enum class Style { Single, Batch };

struct NotSent {
    ExitCode code;
    std::string message;
};

/// Just before the first request: from here on a signal stops the command only after the report.
/// Nullopt when sending may begin; else why not (said, nothing sent): standard output cannot be
/// written (the report would be lost), or a signal came already.
std::optional<NotSent> readyToSend(Context& context) {
    if (!outputWritten(context.console)) {
        printError(context.console, "nothing sent");
        return NotSent{ExitCode::OutputFailed, "standard output cannot be written"};
    }
    if (context.console.stop) context.console.stop->arm();
    if (const int signal = caughtSignal(context.console)) {
        printError(context.console, "interrupted: nothing sent");
        return NotSent{signalExit(signal), "interrupted by " + signalName(signal)};
    }
    return std::nullopt;
}

json notSentJson(const std::string& message) {
    return {{"sent", false}, {"errors", json::array({{{"message", message}}})}, {"more_errors", 0}};
}

/// After the report: a signal that cut the work short is named, and a report that standard
/// output did not take is written to standard error instead, so that what was sent is on record.
ExitCode reportWritten(Context& context, const ApplyReport& report, ExitCode code,
                       const std::function<void(Console&)>& write) {
    if (report.stoppedBy != 0) {
        const std::size_t sent = static_cast<std::size_t>(
            std::count_if(report.results.begin(), report.results.end(),
                          [](const TargetResult& r) { return r.outcome != Outcome::NotSent; }));
        printError(context.console, "interrupted by " + signalName(report.stoppedBy) + " after " +
                                        std::to_string(sent) + " of " +
                                        std::to_string(report.results.size()) +
                                        " printers were sent: sending and confirming stopped");
    }
    if (outputWritten(context.console)) return code;
    printNote(context.console, "the report follows on standard error");
    Console onError{context.console.in, context.console.err, context.console.err};
    write(onError);
    return ExitCode::OutputFailed;
}

/// Opens the journal of a command that is to send; nothing is sent when it cannot be written.
std::optional<ExitCode> startJournal(Context& context, RunJournal& journal, bool asJson) {
    if (const std::optional<std::string> problem = journal.open()) {
        printError(context.console, *problem + ": nothing sent");
        if (asJson)
            context.console.out << jsonText(
                {{"sent", false}, {"errors", json::array({{{"message", *problem}}})}, {"more_errors", 0}});
        return ExitCode::JournalFailure;
    }
    context.run = journal.enabled() ? &journal : nullptr;
    return std::nullopt;
}

/// A journal that failed while the printers were moved: the moves stand, the warning and the
/// exit status say that their record is incomplete.
ExitCode finishJournal(Context& context, ExitCode code) {
    if (!context.run || !context.run->warnIfFailed(context.console)) return code;
    return code == ExitCode::Ok || code == ExitCode::NotConfirmed ? ExitCode::JournalFailure : code;
}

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

/// The rows of a plan that a target in use stops whole: that target refused, the others not sent.
void journalConflicts(Context& context, const std::vector<Target>& targets, const ConflictCheck& check) {
    for (std::size_t i = 0; context.run && i < targets.size(); ++i) {
        const auto at = std::find(check.conflicting.begin(), check.conflicting.end(), i);
        if (at != check.conflicting.end())
            context.run->notSent(
                targets[i], JournalOutcome::Refused,
                check.conflicts[static_cast<std::size_t>(at - check.conflicting.begin())].message);
        else
            context.run->notSent(targets[i], JournalOutcome::NotSent,
                                 "another target's address is in use: nothing sent");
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

/// A plan's target whose address is in use ends the whole command (nothing is sent). An undo
/// leaves that printer alone and moves the others, and sends only to printers that answer.
enum class MoveKind { Plan, Undo };

// The common path of assign, batch and undo: every check first, then sending, then confirming. A
// target the address check refuses is named and not sent; the others go on.
ExitCode moveTargets(Context& context, const std::vector<Target>& targets, bool force, bool asJson,
                     Style style, MoveKind kind = MoveKind::Plan) {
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
    CheckedTargets checked = checkTargets(targets, *local, context.core.ownAddresses());
    if (checked.accepted.empty()) {
        for (std::size_t i = 0; context.run && i < checked.refusedTargets.size(); ++i)
            context.run->notSent(checked.refusedTargets[i], JournalOutcome::Refused,
                                 checked.refused[i].message);
        return finishJournal(context, rowErrors(context, checked.refused, asJson, ExitCode::InvalidInput));
    }
    reportRefused(context, checked);
    const std::size_t addressRefusals = checked.refused.size();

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
    // Targets named by serial number are the printers that answered with it, found just now.
    CheckedTargets resolved = resolveSerials(std::move(checked.accepted), known->printers);
    if (kind == MoveKind::Undo) {
        std::vector<Target> found;
        for (const Target& target : resolved.accepted) {
            const bool answers =
                std::any_of(known->printers.begin(), known->printers.end(),
                            [&](const PrinterInfo& p) { return MacAddress::parse(p.mac) == target.mac; });
            if (answers) {
                found.push_back(target);
                continue;
            }
            resolved.refused.push_back(
                {target.line, "printer " + target.mac.toString() + " no longer answers: left alone"});
            resolved.refusedTargets.push_back(target);
        }
        resolved.accepted = std::move(found);
    }
    reportRefused(context, resolved);
    checked.refused.insert(checked.refused.end(), resolved.refused.begin(), resolved.refused.end());
    checked.accepted = std::move(resolved.accepted);
    if (checked.accepted.empty())
        return finishJournal(context, rowErrors(context, {}, asJson, ExitCode::InvalidInput));

    if (!force) {
        const ConflictCheck check = findConflicts(context, checked.accepted, *local, known->printers,
                                                  claimsOf(checked.accepted, probedTargets, probing.get()));
        if (check.failure) return networkFailure(context, *check.failure);
        if (!check.conflicts.empty() && kind == MoveKind::Plan) {
            journalConflicts(context, checked.accepted, check);
            return finishJournal(context,
                                 rowErrors(context, check.conflicts, asJson, ExitCode::AddressInUse));
        }
        if (!check.conflicts.empty()) {
            CheckedTargets left;
            for (std::size_t k = 0; k < check.conflicts.size(); ++k) {
                left.refused.push_back(
                    {check.conflicts[k].line, check.conflicts[k].message + ": left alone"});
                left.refusedTargets.push_back(checked.accepted[check.conflicting[k]]);
            }
            reportRefused(context, left);
            std::vector<Target> rest;
            for (std::size_t i = 0; i < checked.accepted.size(); ++i)
                if (std::find(check.conflicting.begin(), check.conflicting.end(), i) ==
                    check.conflicting.end())
                    rest.push_back(checked.accepted[i]);
            checked.accepted = std::move(rest);
            checked.refused.insert(checked.refused.end(), left.refused.begin(), left.refused.end());
            if (checked.accepted.empty())
                return finishJournal(context, rowErrors(context, {}, asJson, ExitCode::AddressInUse));
        }
    }

    if (const std::optional<NotSent> notSent = readyToSend(context)) {
        if (asJson) context.console.out << jsonText(notSentJson(notSent->message));
        return notSent->code;
    }
    const ApplyReport report = applyTargets(context, checked.accepted, known->printers);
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
    if (code != ExitCode::NetworkFailure && report.stoppedBy == 0 && !checked.refused.empty())
        code = ExitCode::InvalidInput;
    return finishJournal(context, reportWritten(context, report, code, writeTable));
}

bool isYes(std::string answer) {
    answer.erase(
        std::remove_if(answer.begin(), answer.end(), [](unsigned char c) { return std::isspace(c); }),
        answer.end());
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

}  // namespace

ExitCode runDiscover(Context& context, const DiscoverArgs& args) {
    const std::optional<DiscoveryResult> found = discoverOrReport(context);
    if (!found) return ExitCode::NetworkFailure;
    Console& console = context.console;
    if (args.json) {
        json printers = json::array();
        for (const PrinterInfo& printer : found->printers)
            printers.push_back(printerJson(printer));
        console.out << jsonText({{"local", localJson(found->local)}, {"printers", printers}});
    } else if (args.csv) {
        console.out << "serial,mac,address\n";
        for (const PrinterInfo& printer : found->printers)
            console.out << csvField(printable(printer.serial)) << "," << csvField(printable(printer.mac))
                        << "," << printer.address.toString() << "\n";
    } else if (found->printers.empty()) {
        printNote(console, "no printer answered on " + found->local.name + " (" +
                               found->local.address.toString() + ")");
    } else {
        std::vector<std::vector<std::string>> rows{{"SERIAL", "MAC", "ADDRESS"}};
        for (const PrinterInfo& printer : found->printers)
            rows.push_back({printable(printer.serial), printable(printer.mac), printer.address.toString()});
        console.out << formatTable(rows);
    }
    return ExitCode::Ok;
}

ExitCode runFree(Context& context, const FreeArgs& args) {
    Console& console = context.console;
    FreeScanOptions options;
    options.local = context.local;
    options.frameRate = args.rate;
    if (!args.range.empty()) {
        options.range = ScanTargets::parse(args.range);
        if (!options.range) {
            printError(console,
                       "--range wants a subnet (198.18.0.0/22) or a range (198.18.0.5-198.18.0.90), got " +
                           quotedField(args.range));
            return ExitCode::InvalidInput;
        }
    }
    std::mutex progressLock;
    int shown = 0;
    if (console.errIsTerminal) {
        options.progress = [&](int ended, int all) {
            const std::lock_guard<std::mutex> lock(progressLock);
            if (ended <= shown) return;
            shown = ended;
            console.err << "\rscanning for free addresses: " << ended << "/" << all << std::flush;
        };
    }
    const FreeScanResult scan = context.core.scanFree(options);
    if (console.errIsTerminal) console.err << "\r\033[K" << std::flush;
    if (scan.status == Status::NothingToScan) {
        printError(console, "free-address scan: nothing probed: " + scan.plan.problemText());
        return scan.plan.problem == ScanProblem::AdapterNoSubnet ? ExitCode::NetworkFailure
                                                                 : ExitCode::InvalidInput;
    }
    if (scan.status != Status::Ok) return networkFailure(context, scanFailureText(scan, context.local));
    const ScanTargets& scanned = scan.plan.targets;
    if (args.json) {
        json addresses = json::array();
        for (const Ipv4Address& address : scan.freeAddresses)
            addresses.push_back(address.toString());
        console.out << jsonText({{"local", localJson(scan.local)},
                                 {"backend", backendName(scan.backendUsed)},
                                 {"scanned",
                                  {{"network", scanned.toString()},
                                   {"hosts", scanned.count()},
                                   {"subnet", scan.plan.subnet.toString()},
                                   {"text", scanned.describe()}}},
                                 {"rate", options.frameRate},
                                 {"frames", scan.framesSent},
                                 {"free", addresses}});
    } else {
        for (const Ipv4Address& address : scan.freeAddresses)
            console.out << address.toString() << "\n";
        printNote(console, "scanned " + scanned.describe() + ": " +
                               std::to_string(scan.freeAddresses.size()) + " free");
    }
    return ExitCode::Ok;
}

ExitCode runAssign(Context& context, const AssignArgs& args) {
    // With --serial the one positional argument is the address.
    const bool bySerial = !args.serial.empty();
    const std::string& address = bySerial && args.address.empty() ? args.mac : args.address;
    if (bySerial && !args.address.empty()) {
        printError(context.console, "give the printer's MAC or --serial, not both (see --help)");
        return ExitCode::Usage;
    }
    if (address.empty()) {
        printError(context.console, std::string(bySerial ? "IP" : "MAC and IP") + " required (see --help)");
        return ExitCode::Usage;
    }
    Target target;
    if (const std::optional<std::string> problem = parseTarget(
            {bySerial ? args.serial : args.mac, address, args.mask, args.gateway}, target, bySerial))
        return rowErrors(context, {{0, *problem}}, args.json, ExitCode::InvalidInput);
    RunJournal journal(context.journal, "assign");
    if (const std::optional<ExitCode> refused = startJournal(context, journal, args.json)) return *refused;
    return moveTargets(context, {target}, args.force, args.json, Style::Single);
}

ExitCode runBatch(Context& context, const BatchArgs& args) {
    std::string unreadable;
    const std::optional<BatchFile> read = readBatchFile(args.file, context.console.in, unreadable);
    if (!read) {
        printError(context.console, unreadable);
        return ExitCode::InvalidInput;
    }
    const BatchFile& file = *read;
    if (!file.errors.empty())
        return rowErrors(context, file.errors, args.json, ExitCode::InvalidInput, file.moreErrors);
    if (file.targets.empty())
        return rowErrors(context,
                         {{0, (args.file == "-" ? std::string("standard input") : args.file) +
                                  " has no printer to assign"}},
                         args.json, ExitCode::InvalidInput);
    RunJournal journal(context.journal, "batch");
    if (const std::optional<ExitCode> refused = startJournal(context, journal, args.json)) return *refused;
    return moveTargets(context, file.targets, args.force, args.json, Style::Batch);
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
                 {"applied", false}};
    const auto finish = [&](ExitCode code) {
        code = finishJournal(context, code);
        if (args.json) console.out << jsonText(body);
        return code;
    };
    // What the adapter cannot lend no printer and no free address changes: said first.
    if (const std::optional<LocalInterface> local = context.core.localInterface(context.local)) {
        if (const std::optional<AddressProblem> problem = adapterProblem(!mask, !gateway, *local)) {
            printError(console, problem->text() + ": nothing sent");
            body["local"] = localJson(*local);
            body["errors"] = json::array({{{"message", problem->text()}}});
            return finish(ExitCode::InvalidInput);
        }
        // Free addresses come from the adapter's own subnet, whatever mask the printers are given.
        if (const ScanPlan scanPlan = planFreeScan(*local, std::nullopt); scanPlan.problem) {
            const std::string text = "no free address to offer: " + scanPlan.problemText();
            printError(console, text + ": nothing sent");
            body["local"] = localJson(*local);
            body["errors"] = json::array({{{"message", text}}});
            return finish(ExitCode::InvalidInput);
        }
    }
    // The plan is made with the lock held: from what the last assignment left.
    AssignmentLock lock;
    if (const std::optional<std::string> refused = takeAssignmentLock(context, lock)) {
        body["errors"] = json::array({{{"message", *refused}}});
        return finish(ExitCode::NetworkFailure);
    }
    const std::optional<DiscoveryResult> found = discoverOrReport(context);
    if (!found) return ExitCode::NetworkFailure;
    body["local"] = localJson(found->local);
    if (found->printers.empty()) {
        printNote(console, "no printer answered: nothing to do");
        return finish(ExitCode::Ok);
    }
    FreeScanOptions scanOptions;
    scanOptions.local = context.local;
    const FreeScanResult scan = context.core.scanFree(scanOptions);
    if (scan.status != Status::Ok) return networkFailure(context, scanFailureText(scan, context.local));

    const OneKeyPlan plan = planOneKey(found->printers, scan.freeAddresses, mask, gateway, found->local,
                                       context.core.ownAddresses());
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
    if (!args.json) {
        console.out << "plan: " << plan.moves.size() << " of " << found->printers.size() << " printers, "
                    << scan.freeAddresses.size() << " free addresses\n";
        if (!plan.moves.empty()) console.out << formatTable(planRows);
        if (!plan.leftOut.empty()) console.out << "left as they are:\n" << formatTable(leftRows);
    }
    if (plan.moves.empty()) {
        printError(console, "no free address for any printer: nothing sent");
        return finish(ExitCode::NotApplied);
    }

    if (!args.yes) {
        if (!console.inIsTerminal) {
            printError(console, "plan not applied: standard input is not a terminal; pass --yes to assign");
            return finish(ExitCode::NotApplied);
        }
        console.err << "Assign these " << plan.moves.size() << " addresses? [y/N] " << std::flush;
        std::string answer;
        std::getline(console.in, answer);
        if (!isYes(answer)) {
            printNote(console, "plan not applied");
            return finish(ExitCode::NotApplied);
        }
    }

    std::vector<Target> targets;
    for (const OneKeyMove& move : plan.moves)
        targets.push_back({0, move.mac, move.plan.address, move.plan.mask, move.plan.gateway, {}});
    if (context.run) {
        context.run->setLocal(found->local);
        context.run->setKnown(found->printers);
    }
    const ConflictCheck check = findConflicts(context, targets, found->local, found->printers);
    if (check.failure) return finish(networkFailure(context, *check.failure));
    if (!check.conflicts.empty()) {
        json errors = json::array();
        for (const RowError& error : check.conflicts) {
            printError(console, error.message + ": nothing sent");
            errors.push_back({{"message", error.message}});
        }
        journalConflicts(context, targets, check);
        body["errors"] = errors;
        return finish(ExitCode::AddressInUse);
    }
    if (const std::optional<NotSent> notSent = readyToSend(context)) {
        body["errors"] = json::array({{{"message", notSent->message}}});
        return finish(notSent->code);
    }
    const ApplyReport report = applyTargets(context, targets, found->printers);
    if (context.run) {
        context.run->outcomes(report.results, report.failure);
        body["run"] = context.run->run();
    }
    if (report.failure) printError(console, *report.failure);
    body.update(reportJson(report));
    body["applied"] = true;
    if (!args.json) printReportTable(console, report, false);
    const ExitCode code = exitCodeFor(report);
    if (args.json) console.out << jsonText(body);
    return finishJournal(
        context, reportWritten(context, report,
                               code == ExitCode::Ok && !plan.leftOut.empty() ? ExitCode::NotConfirmed : code,
                               [&](Console& onError) { printReportTable(onError, report, false); }));
}

namespace {

/// The journal's rows, or the reason they cannot be read (printed).
std::optional<JournalReadResult> readJournalOrReport(Context& context, const std::filesystem::path& file) {
    if (file.empty()) {
        printError(context.console, "no journal: no home folder to keep it in (--journal PATH names one)");
        return std::nullopt;
    }
    JournalReadResult read = readJournal(file);
    if (read.error) {
        printError(context.console,
                   "cannot read the journal " + pathText(file) + ": " + read.error.message());
        return std::nullopt;
    }
    if (read.skipped > 0)
        printNote(context.console, std::to_string(read.skipped) + " line" + (read.skipped == 1 ? "" : "s") +
                                       " of " + pathText(file) +
                                       " are no rows (cut off or foreign): skipped");
    return read;
}

/// A date (midnight of the PC's time zone) or a time as the journal writes it.
std::optional<std::int64_t> sinceSeconds(const std::string& text) {
    if (text.size() == 10 && parseJournalTime(text)) {
        std::tm midnight{};
        midnight.tm_year = std::stoi(text.substr(0, 4)) - 1900;
        midnight.tm_mon = std::stoi(text.substr(5, 2)) - 1;
        midnight.tm_mday = std::stoi(text.substr(8, 2));
        midnight.tm_isdst = -1;
        const std::time_t local = std::mktime(&midnight);
        if (local != static_cast<std::time_t>(-1)) return static_cast<std::int64_t>(local);
    }
    return parseJournalTime(text);
}

json rowJson(const JournalRow& row) {
    return {{"time", row.time},
            {"run", row.run},
            {"face", row.face},
            {"command", row.command},
            {"adapter", row.adapter},
            {"local", row.local},
            {"serial", row.serial},
            {"mac", row.mac},
            {"old_address", row.oldAddress},
            {"new_address", row.newAddress},
            {"mask", row.mask},
            {"gateway", row.gateway},
            {"outcome", journalOutcomeText(row.outcome)},
            {"detail", row.detail}};
}

}  // namespace

ExitCode runHistory(Context& context, const HistoryArgs& args) {
    JournalFilter filter;
    if (!args.mac.empty()) {
        filter.mac = MacAddress::parse(args.mac);
        if (!filter.mac)
            return rowErrors(context, {{0, "bad MAC address " + quotedField(args.mac)}}, false,
                             ExitCode::InvalidInput);
    }
    if (!args.serial.empty()) filter.serial = args.serial;
    if (!args.run.empty()) filter.run = args.run;
    if (!args.since.empty()) {
        filter.since = sinceSeconds(args.since);
        if (!filter.since)
            return rowErrors(context,
                             {{0, "bad --since " + quotedField(args.since) +
                                      " (a date 2026-12-17 or a time 2026-12-17T14:10:43+08:00)"}},
                             false, ExitCode::InvalidInput);
    }
    const std::filesystem::path file = journalFile(context.journal);
    const std::optional<JournalReadResult> read = readJournalOrReport(context, file);
    if (!read) return ExitCode::InvalidInput;
    const std::vector<JournalRow> entries = journalEntries(read->rows, filter);
    Console& console = context.console;
    if (args.json) {
        json list = json::array();
        for (const JournalRow& entry : entries)
            list.push_back(rowJson(entry));
        console.out << jsonText({{"journal", pathText(file)}, {"rows", list}});
    } else if (args.csv) {
        console.out << journalHeader() << "\n";
        for (const JournalRow& entry : entries)
            console.out << journalLine(entry);
    } else if (entries.empty()) {
        printNote(console,
                  "no journal rows" + std::string(filter.mac || filter.serial || filter.since || filter.run
                                                      ? " match"
                                                      : " in " + pathText(file)));
    } else {
        std::vector<std::vector<std::string>> rows{{"TIME", "SERIAL", "MAC", "OLD -> NEW", "OUTCOME", "RUN"}};
        for (const JournalRow& row : entries) {
            rows.push_back(
                {row.time, printable(row.serial), printable(row.mac),
                 (row.oldAddress.empty() ? std::string("?") : row.oldAddress) + " -> " + row.newAddress,
                 std::string(journalOutcomeText(row.outcome)), row.run});
        }
        console.out << formatTable(rows);
    }
    return ExitCode::Ok;
}

ExitCode runUndo(Context& context, const UndoArgs& args) {
    if (args.last == !args.run.empty()) {
        printError(context.console, "give a RUN or --last (see --help)");
        return ExitCode::Usage;
    }
    std::optional<Ipv4Address> mask;
    std::optional<Ipv4Address> gateway;
    if (const std::optional<std::string> problem =
            parseMaskAndGateway(args.mask, args.gateway, mask, gateway))
        return rowErrors(context, {{0, *problem}}, args.json, ExitCode::InvalidInput);
    const std::filesystem::path file = journalFile(context.journal);
    const std::optional<JournalReadResult> read = readJournalOrReport(context, file);
    if (!read) return ExitCode::InvalidInput;
    std::string run = args.run;
    if (args.last) {
        for (auto row = read->rows.rbegin(); row != read->rows.rend() && run.empty(); ++row)
            if (row->outcome == JournalOutcome::Sent) run = row->run;
        if (run.empty())
            return rowErrors(context, {{0, "the journal " + pathText(file) + " holds no move that was sent"}},
                             args.json, ExitCode::InvalidInput);
    }

    const std::optional<LocalInterface> local = context.core.localInterface(context.local);
    if (!local)
        return networkFailure(context,
                              failureText(Operation::Assignment, Status::NoLocalAddress, {}, context.local));
    const std::optional<Subnet> subnet =
        Subnet::of(local->address, local->mask.isZero() ? kClassCMask : local->mask);

    // Every printer of the run whose move was sent goes back, once, to where it was before.
    std::vector<Target> targets;
    std::vector<RowError> problems;
    std::vector<std::string> outside;
    bool anyRow = false;
    for (const JournalRow& row : read->rows) {
        if (row.run != run) continue;
        anyRow = true;
        if (row.outcome != JournalOutcome::Sent) continue;
        const std::optional<MacAddress> mac = MacAddress::parse(row.mac);
        if (!mac) {
            printWarning(context.console, "a row of run " + run + " names no usable MAC " +
                                              quotedField(row.mac) + ": left alone");
            continue;
        }
        if (std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return t.mac == *mac; }))
            continue;
        const std::optional<Ipv4Address> old = Ipv4Address::parse(row.oldAddress);
        if (!old) {
            printWarning(context.console, "printer " + mac->toString() +
                                              ": its old address is not in the journal (it did not answer "
                                              "discovery before its move): left alone");
            continue;
        }
        Target target;
        target.mac = *mac;
        target.address = *old;
        if (!subnet || !subnet->contains(*old)) {
            if (!mask || !gateway) {
                outside.push_back(mac->toString() + " (" + old->toString() + ")");
                continue;
            }
            target.mask = mask;
            target.gateway = gateway;
        }
        targets.push_back(target);
    }
    if (!anyRow)
        return rowErrors(context, {{0, "no run " + quotedField(run) + " in the journal " + pathText(file)}},
                         args.json, ExitCode::InvalidInput);
    if (!outside.empty()) {
        std::string list;
        for (const std::string& name : outside)
            list += (list.empty() ? "" : ", ") + name;
        return rowErrors(context,
                         {{0, "the old address of " + list + " lies outside the adapter's subnet " +
                                  (subnet ? subnet->toString() : local->address.toString()) +
                                  ": its mask and gateway are not known; give --mask and --gateway"}},
                         args.json, ExitCode::InvalidInput);
    }
    if (targets.empty())
        return rowErrors(context, {{0, "run " + run + " sent no move that can be undone"}}, args.json,
                         ExitCode::InvalidInput);
    RunJournal journal(context.journal, "undo");
    if (const std::optional<ExitCode> refused = startJournal(context, journal, args.json)) return *refused;
    if (!args.json)
        context.console.out << "undo of run " << run << ": " << targets.size() << " printer"
                            << (targets.size() == 1 ? "" : "s") << "\n";
    return moveTargets(context, targets, false, args.json, Style::Batch, MoveKind::Undo);
}

}  // namespace quorvex::cli
