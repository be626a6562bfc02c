#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <tuple>

#include "apply.h"
#include "output.h"
#include "quorvex/address_rules.h"
#include "quorvex/one_key.h"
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
    for (const RowError& error : errors)
        printError(context.console, linePrefix(error.line) + error.message);
    if (moreErrors > 0) printError(context.console, "... and " + std::to_string(moreErrors) + " more");
    if (asJson)
        context.console.out << jsonText(
            {{"sent", false}, {"errors", errorsJson(errors)}, {"more_errors", moreErrors}});
    return code;
}

ExitCode networkFailure(Context& context, const std::string& text) {
    printError(context.console, text);
    return ExitCode::NetworkFailure;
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
        other.push_back({{"reply", reply}, {"reply_hex", hexBytes(reply)}});
    return {{"results", results},
            {"other_replies", other},
            {"confirmed", confirmedCount(report)},
            {"total", report.results.size()},
            {"failure", report.failure ? json(*report.failure) : json(nullptr)}};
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

// The common path of assign and batch: every check first, then sending, then confirming. A
// target the address check refuses is named and not sent; the others go on.
ExitCode moveTargets(Context& context, const std::vector<Target>& targets, bool force, bool asJson,
                     Style style) {
    const std::optional<LocalInterface> local = context.core.localInterface(context.local);
    if (!local)
        return networkFailure(context,
                              failureText(Operation::Assignment, Status::NoLocalAddress, {}, context.local));
    const CheckedTargets checked = checkTargets(targets, *local, context.core.ownAddresses());
    if (checked.accepted.empty()) return rowErrors(context, checked.refused, asJson, ExitCode::InvalidInput);
    for (const RowError& refused : checked.refused)
        printError(context.console, linePrefix(refused.line) + refused.message + " (line not sent)");

    // The probes need no discovery answer: they run while the printers are discovered.
    std::future<ConflictProbeResult> probing;
    if (!force)
        probing = std::async(std::launch::async, [&] { return probeTargets(context, checked.accepted); });
    const std::optional<DiscoveryResult> known = discoverOrReport(context);
    if (!known) return ExitCode::NetworkFailure;
    if (!force) {
        const ConflictCheck check =
            findConflicts(context, checked.accepted, *local, known->printers, probing.get());
        if (check.failure) return networkFailure(context, *check.failure);
        if (!check.conflicts.empty())
            return rowErrors(context, check.conflicts, asJson, ExitCode::AddressInUse);
    }

    const ApplyReport report = applyTargets(context, checked.accepted, known->printers);
    if (report.failure) printError(context.console, *report.failure);
    if (asJson) {
        json body = reportJson(report);
        body["sent"] = true;
        body["refused"] = errorsJson(checked.refused);
        context.console.out << jsonText(body);
    } else if (style == Style::Single) {
        printAssignResult(context.console, report.results.front());
    } else {
        printReportTable(context.console, report, true);
        if (!checked.refused.empty())
            context.console.out << checked.refused.size() << " line"
                                << (checked.refused.size() == 1 ? "" : "s")
                                << " refused by the address check, not sent\n";
    }
    const ExitCode code = exitCodeFor(report);
    return code == ExitCode::NetworkFailure || checked.refused.empty() ? code : ExitCode::InvalidInput;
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
            console.out << csvField(printer.serial) << "," << csvField(printer.mac) << ","
                        << printer.address.toString() << "\n";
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
    if (scan.status != Status::Ok)
        return networkFailure(context,
                              failureText(Operation::FreeScan, scan.status, scan.systemError, context.local));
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
    Target target;
    if (const std::optional<std::string> problem =
            parseTarget({args.mac, args.address, args.mask, args.gateway}, target))
        return rowErrors(context, {{0, *problem}}, args.json, ExitCode::InvalidInput);
    return moveTargets(context, {target}, args.force, args.json, Style::Single);
}

ExitCode runBatch(Context& context, const BatchArgs& args) {
    BatchFile file;
    if (args.file == "-") {
        file = readBatchFile(context.console.in);
    } else {
        // As bytes: Windows' text mode would end the file at a Ctrl-Z byte, hiding later lines.
        std::ifstream in(args.file, std::ios::binary);
        if (!in) {
            const int error = errno;
            printError(context.console, "cannot read " + args.file + ": " + std::strerror(error));
            return ExitCode::InvalidInput;
        }
        file = readBatchFile(in);
    }
    if (!file.errors.empty())
        return rowErrors(context, file.errors, args.json, ExitCode::InvalidInput, file.moreErrors);
    if (file.targets.empty())
        return rowErrors(context,
                         {{0, (args.file == "-" ? std::string("standard input") : args.file) +
                                  " has no printer to assign"}},
                         args.json, ExitCode::InvalidInput);
    return moveTargets(context, file.targets, args.force, args.json, Style::Batch);
}

ExitCode runOneKey(Context& context, const OneKeyArgs& args) {
    Console& console = context.console;
    std::optional<Ipv4Address> mask;
    std::optional<Ipv4Address> gateway;
    for (auto [text, value, what] :
         {std::tuple{&args.mask, &mask, "subnet mask"}, std::tuple{&args.gateway, &gateway, "gateway"}}) {
        if (text->empty()) continue;
        *value = Ipv4Address::parse(*text);
        if (!*value)
            return rowErrors(context, {{0, badAddress(what, *text)}}, args.json, ExitCode::InvalidInput);
    }
    json body = {{"plan", json::array()},
                 {"unassigned", json::array()},
                 {"skipped", json::array()},
                 {"applied", false}};
    const auto finish = [&](ExitCode code) {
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
    if (scan.status != Status::Ok)
        return networkFailure(context,
                              failureText(Operation::FreeScan, scan.status, scan.systemError, context.local));

    const OneKeyPlan plan = planOneKey(found->printers, scan.freeAddresses, mask, gateway, found->local,
                                       context.core.ownAddresses());
    std::vector<std::vector<std::string>> planRows{{"SERIAL", "MAC", "ADDRESS", "NEW ADDRESS"}};
    for (const OneKeyMove& move : plan.moves) {
        body["plan"].push_back({{"serial", move.printer.serial},
                                {"mac", move.printer.mac},
                                {"address", move.printer.address.toString()},
                                {"new_address", move.plan.address.toString()},
                                {"mask", move.plan.mask.toString()},
                                {"gateway", move.plan.gateway.toString()}});
        planRows.push_back({printable(move.printer.serial), printable(move.printer.mac),
                            move.printer.address.toString(), move.plan.address.toString()});
    }
    std::vector<std::vector<std::string>> leftRows{{"SERIAL", "MAC", "ADDRESS", "REASON"}};
    for (const OneKeyLeftOut& left : plan.leftOut) {
        body["unassigned"].push_back({{"serial", left.printer.serial},
                                      {"mac", left.printer.mac},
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
        targets.push_back({0, move.mac, move.plan.address, move.plan.mask, move.plan.gateway});
    const ConflictCheck check = findConflicts(context, targets, found->local, found->printers);
    if (check.failure) return finish(networkFailure(context, *check.failure));
    if (!check.conflicts.empty()) {
        json errors = json::array();
        for (const RowError& error : check.conflicts) {
            printError(console, error.message + ": nothing sent");
            errors.push_back({{"message", error.message}});
        }
        body["errors"] = errors;
        return finish(ExitCode::AddressInUse);
    }
    const ApplyReport report = applyTargets(context, targets, found->printers);
    if (report.failure) printError(console, *report.failure);
    body.update(reportJson(report));
    body["applied"] = true;
    if (!args.json) printReportTable(console, report, false);
    const ExitCode code = exitCodeFor(report);
    return finish(code == ExitCode::Ok && !plan.leftOut.empty() ? ExitCode::NotConfirmed : code);
}

}  // namespace quorvex::cli
