// batch: the printers of a CSV file to their new addresses.
#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "move.h"
#include "output.h"
#include "report.h"
#include "steps.h"

namespace quorvex::cli {

namespace {

struct BatchArgs {
    std::string file;  ///< "-": standard input
    bool force = false;
    bool unseen = false;  ///< send to a MAC that did not answer the discovery too
    bool json = false;
};

ExitCode runBatch(Context& context, const BatchArgs& args) {
    std::string unreadable;
    const std::optional<BatchFile> read = readBatchFile(args.file, context.console.in, unreadable);
    if (!read) {
        printError(context.console, unreadable);
        return ExitCode::InvalidInput;
    }
    const BatchFile& file = *read;
    // One bad line stops the whole file: none of it is sent.
    if (!file.errors.empty())
        return refusedWhole(context, file.errors, args.json, ExitCode::InvalidInput,
                            file.targets.size() + file.errors.size() + file.moreErrors, file.moreErrors);
    if (file.targets.empty())
        return refusedWhole(context,
                            {{0, (args.file == "-" ? std::string("standard input") : args.file) +
                                     " has no printer to assign"}},
                            args.json, ExitCode::InvalidInput);
    RunJournal journal(context.journal, "batch");
    if (const std::optional<ExitCode> refused = startJournal(context, journal, args.json)) return *refused;
    return moveTargets(context, file.targets, args.force, args.json, Style::Batch, MoveKind::Plan, {},
                       args.unseen);
}

}  // namespace

Command addBatchCommand(CLI::App& app) {
    const auto args = std::make_shared<BatchArgs>();
    CLI::App* batch =
        app.add_subcommand("batch", "give the printers of a CSV file (mac,ip[,mask,gateway]) new addresses");
    batch->add_option("FILE", args->file, "the CSV file, - for standard input")->required();
    batch->add_flag("--force", args->force, "send even when live hosts hold target addresses");
    batch->add_flag("--unseen", args->unseen, "send to MACs that did not answer the discovery too");
    batch->add_flag("--json", args->json, "as JSON");
    return {batch, [args](Context& context) { return runBatch(context, *args); }};
}

}  // namespace quorvex::cli
