// undo: the printers of a journaled run back to their old addresses.
#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "move.h"
#include "output.h"
#include "report.h"
#include "steps.h"
#include "undo_plan.h"

namespace quorvex::cli {

namespace {

struct UndoArgs {
    std::string run;
    bool last = false;               ///< the latest run that sent anything
    std::string mask;                ///< for old addresses outside the adapter's subnet
    std::string gateway;             ///< for old addresses outside the adapter's subnet
    std::vector<std::string> force;  ///< later runs whose moves the undo may reach over
    bool json = false;
};

/// The run, its rows and the moves of its printers since, as the journal has them; none when
/// the journal cannot be read or holds no such run (said).
std::optional<UndoRecord> readUndoRecord(Context& context, const UndoArgs& args, ExitCode& code) {
    code = ExitCode::InvalidInput;
    const std::filesystem::path file = journalFile(context.journal);
    if (!journalReadable(context, file)) return std::nullopt;
    std::string run = args.run;
    if (args.last) {
        // The current file and its checkpoint know the latest run that sent anything.
        const JournalReadResult current = readCurrentJournal(file);
        if (current.error) {
            rowErrors(context,
                      {{0, "cannot read the journal " + pathText(file) + ": " +
                               journalProblemText(file, current.errorFile, current.error)}},
                      args.json, code);
            return std::nullopt;
        }
        run = latestSentRun(current.rows);
        if (run.empty()) {
            rowErrors(context, {{0, "the journal " + pathText(file) + " holds no move that was sent"}},
                      args.json, code);
            return std::nullopt;
        }
    }
    UndoRecord record(run);
    JournalFilter span;
    span.run = run;
    if (!readJournalRows(context, file, span, [&](const JournalRow& row) { record.add(row); }))
        return std::nullopt;
    if (!record.anyRow()) {
        rowErrors(context, {{0, "no run " + quotedField(run) + " in the journal " + pathText(file)}},
                  args.json, code);
        return std::nullopt;
    }
    return record;
}

/// What keeps the whole undo from starting (said, nothing sent): a --force run that moved none of
/// the run's printers, nothing to undo.
std::optional<ExitCode> planProblem(Context& context, const UndoArgs& args, const UndoPlan& plan,
                                    const std::string& run) {
    std::vector<RowError> problems;
    for (const std::string& forced : plan.unusedForce)
        problems.push_back(
            {0, "--force " + quotedField(forced) + ": run " + forced + " did not put any printer of run " +
                    run + " where it is now (the refusals name the runs --force takes): nothing sent"});
    if (problems.empty() && plan.targets.empty() && plan.refused.refused.empty())
        problems.push_back({0, "run " + run + " sent no move that can be undone"});
    if (problems.empty()) return std::nullopt;
    return refusedWhole(context, problems, args.json, ExitCode::InvalidInput);
}

ExitCode runUndo(Context& context, const UndoArgs& args) {
    if (args.last == !args.run.empty()) {
        printError(context.console, "give a RUN or --last (see --help)");
        return ExitCode::Usage;
    }
    UndoOptions options;
    if (const std::optional<std::string> problem =
            parseMaskAndGateway(args.mask, args.gateway, options.mask, options.gateway))
        return rowErrors(context, {{0, *problem}}, args.json, ExitCode::InvalidInput);
    options.forced.insert(args.force.begin(), args.force.end());
    ExitCode unread = ExitCode::InvalidInput;
    const std::optional<UndoRecord> record = readUndoRecord(context, args, unread);
    if (!record) return unread;

    const std::optional<LocalInterface> local = context.core.localInterface(context.local);
    if (!local)
        return networkFailure(context,
                              failureText(Operation::Assignment, Status::NoLocalAddress, {}, context.local));
    options.subnet = Subnet::of(local->address, local->mask.isZero() ? kClassCMask : local->mask);

    const UndoPlan plan = planUndo(*record, options);
    for (const std::string& warning : plan.warnings)
        printWarning(context.console, warning);
    if (const std::optional<ExitCode> stopped = planProblem(context, args, plan, record->run()))
        return *stopped;
    RunJournal journal(context.journal, "undo");
    if (const std::optional<ExitCode> refused = startJournal(context, journal, args.json)) return *refused;
    for (const std::string& note : plan.notes)
        printNote(context.console, note);
    if (!args.json)
        context.console.out << "undo of run " << record->run() << ": " << plan.targets.size() << " printer"
                            << (plan.targets.size() == 1 ? "" : "s") << "\n";
    return moveTargets(context, plan.targets, false, args.json, Style::Batch, MoveKind::Undo, plan.refused);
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
    undo->add_option("--force", args->force,
                     "a printer that the later run LATER moved goes back too (a refusal names LATER); "
                     "repeatable; the conflict probes and reservations still apply")
        ->type_name("LATER")
        ->allow_extra_args(false);  // one run an option: never RUN after it
    undo->add_flag("--json", args->json, "as JSON");
    return {undo, [args](Context& context) { return runUndo(context, *args); }};
}

}  // namespace quorvex::cli
