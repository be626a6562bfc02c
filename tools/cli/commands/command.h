// One subcommand of quorvex-cli. Its file adds it and its options to the parser; the values
// parsed stay with it until it runs. cli.cpp only lists the commands and runs the one given.
#pragma once

#include <functional>

#include "context.h"

namespace CLI {
class App;
}

namespace quorvex::cli {

struct Command {
    CLI::App* subcommand = nullptr;         ///< in the parser; true once it was given
    std::function<ExitCode(Context&)> run;  ///< runs it with the values parsed
};

Command addDiscoverCommand(CLI::App& app);
Command addFreeCommand(CLI::App& app);
Command addAssignCommand(CLI::App& app);
Command addBatchCommand(CLI::App& app);
Command addOneKeyCommand(CLI::App& app);
Command addHistoryCommand(CLI::App& app);
Command addUndoCommand(CLI::App& app);
Command addReleaseCommand(CLI::App& app);
Command addWatchCommand(CLI::App& app);

}  // namespace quorvex::cli
