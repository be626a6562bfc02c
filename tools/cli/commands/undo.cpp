// undo: the printers of a journaled run back to their old addresses.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "command.h"
#include "move.h"
#include "output.h"
#include "report.h"
#include "steps.h"

namespace quorvex::cli {

namespace {

struct UndoArgs {
    std::string run;
    bool last = false;    ///< the latest run that sent anything
    std::string mask;     ///< for old addresses outside the adapter's subnet
    std::string gateway;  ///< for old addresses outside the adapter's subnet
    bool json = false;
};

/// The printers an undo moves back, and what of the run keeps it from moving them.
struct UndoTargets {
    std::vector<Target> targets;
    std::vector<std::string> outside;  ///< old addresses outside the adapter's subnet, no mask given
    bool anyRow = false;               ///< the journal holds the run
};

/// Every printer of run `run` whose move was sent goes back, once, to where it was before. A row
/// without a usable MAC or old address is left alone (warned).
UndoTargets undoTargets(Console& console, const std::vector<JournalRow>& rows, const std::string& run,
                        const std::optional<Subnet>& subnet, const std::optional<Ipv4Address>& mask,
                        const std::optional<Ipv4Address>& gateway) {
    std::vector<Target> targets;
    std::vector<std::string> outside;
    bool anyRow = false;
    for (const JournalRow& row : rows) {
        if (row.run != run) continue;
        anyRow = true;
        if (row.outcome != JournalOutcome::Sent) continue;
        const std::optional<MacAddress> mac = MacAddress::parse(row.mac);
        if (!mac) {
            printWarning(console, "a row of run " + run + " names no usable MAC " + quotedField(row.mac) +
                                      ": left alone");
            continue;
        }
        if (std::any_of(targets.begin(), targets.end(), [&](const Target& t) { return t.mac == *mac; }))
            continue;
        const std::optional<Ipv4Address> old = Ipv4Address::parse(row.oldAddress);
        if (!old) {
            printWarning(console, "printer " + mac->toString() +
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
    return {std::move(targets), std::move(outside), anyRow};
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
    if (!journalReadable(context, file)) return ExitCode::InvalidInput;
    std::string run = args.run;
    if (args.last) {
        // The current file and its checkpoint know the latest run that sent anything.
        const JournalReadResult current = readCurrentJournal(file);
        if (current.error)
            return rowErrors(context,
                             {{0, "cannot read the journal " + pathText(file) + ": " +
                                      journalProblemText(file, current.errorFile, current.error)}},
                             args.json, ExitCode::InvalidInput);
        run = latestSentRun(current.rows);
        if (run.empty())
            return rowErrors(context, {{0, "the journal " + pathText(file) + " holds no move that was sent"}},
                             args.json, ExitCode::InvalidInput);
    }
    std::vector<JournalRow> rows;
    JournalFilter span;
    span.run = run;
    if (!readJournalRows(context, file, span, [&](const JournalRow& row) {
            if (row.run == run) rows.push_back(row);
        }))
        return ExitCode::InvalidInput;

    const std::optional<LocalInterface> local = context.core.localInterface(context.local);
    if (!local)
        return networkFailure(context,
                              failureText(Operation::Assignment, Status::NoLocalAddress, {}, context.local));
    const std::optional<Subnet> subnet =
        Subnet::of(local->address, local->mask.isZero() ? kClassCMask : local->mask);

    const auto [targets, outside, anyRow] = undoTargets(context.console, rows, run, subnet, mask, gateway);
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

}  // namespace

Command addUndoCommand(CLI::App& app) {
    const auto args = std::make_shared<UndoArgs>();
    CLI::App* undo = app.add_subcommand("undo", "move the printers of a run back to their old addresses");
    undo->add_option("RUN", args->run, "the run, as history shows it");
    undo->add_flag("--last", args->last, "the latest run that sent anything");
    undo->add_option("--mask", args->mask, "mask for old addresses outside the adapter's subnet")
        ->type_name("M");
    undo->add_option("--gateway", args->gateway, "gateway for old addresses outside the adapter's subnet")
        ->type_name("G");
    undo->add_flag("--json", args->json, "as JSON");
    return {undo, [args](Context& context) { return runUndo(context, *args); }};
}

}  // namespace quorvex::cli
