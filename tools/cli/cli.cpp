#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "commands/command.h"
#include "output.h"

namespace quorvex::cli {

namespace {

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  done; every printer sent to answers from its new address\n"
    "  1  internal error\n"
    "  2  usage error\n"
    "  3  invalid input, nothing sent: a bad MAC, address, mask or batch line, an unreadable\n"
    "     file, a target the address check refuses, a MAC no printer answered with (--unseen\n"
    "     sends anyway); release: no address, MAC or serial number, or nothing reserved under it\n"
    "  4  a target address is held by a live host or another printer, or the journal keeps it\n"
    "     reserved for another printer (nothing sent; quorvex-cli release ends a reservation)\n"
    "  5  network failure (the reason in words on standard error)\n"
    "  6  not every printer confirmed, or printers left without a free address\n"
    "  7  onekey: nothing sent (plan not confirmed, or no free address)\n"
    "  8  standard output or the journal could not be written: what was sent is finished first\n"
    "     (its report then goes to standard error); a journal that cannot be opened, or whose\n"
    "     reservations cannot be read, sends nothing\n"
    "  9  batch, undo: sent in part: some lines were sent, the others refused (not sent)\n"
    "  130, 143  SIGINT or SIGTERM after sending began: the report of what was sent is printed\n"
    "     (before sending, a signal ends the program at once and nothing is sent)\n"
    "\n"
    "MAC addresses are accepted with - or : and in either case.";

/// The options that stand before or after any subcommand.
struct GlobalOptions {
    std::string interfaceName;
    std::string addressText;
    JournalChoice journal;
    double patience = std::chrono::duration<double>(kArpAnswerPatience).count();
};

void addGlobalOptions(CLI::App& app, GlobalOptions& global) {
    app.add_option("--interface", global.interfaceName, "the PC's adapter that faces the printers")
        ->type_name("IF");
    app.add_option("--address", global.addressText, "the PC's address that faces the printers")
        ->type_name("ADDR");
    CLI::Option* journalPathOption =
        app.add_option("--journal", global.journal.path,
                       "the journal file (default: $QUORVEX_JOURNAL or the user's state folder)")
            ->type_name("PATH");
    app.add_flag("--no-journal", global.journal.off, "move printers without writing the journal")
        ->excludes(journalPathOption);
    const auto seconds = [](std::chrono::milliseconds ms) {
        return std::chrono::duration<double>(ms).count();
    };
    app.add_option("--patience", global.patience,
                   "seconds an ARP answer to the address check or the confirmation may be late (default 1.2; "
                   "a network of slow hosts wants more)")
        ->type_name("SECONDS")
        ->check(CLI::Range(seconds(kArpPatienceMin), seconds(kArpPatienceMax)));
}

/// An option given an empty value is a usage error naming it: an empty filter would otherwise
/// match every printer, an empty run or time every row. One rule for every option of every
/// command, checked before anything runs.
void refuseEmptyValues(CLI::App& app) {
    const CLI::Validator notEmpty(
        [](const std::string& value) { return value.empty() ? std::string("wants a value, got \"\"") : ""; },
        "", "not empty");
    for (CLI::Option* option : app.get_options())
        if (option->get_expected_min() > 0 && !option->get_positional()) option->check(notEmpty);
    for (CLI::App* subcommand : app.get_subcommands({}))
        refuseEmptyValues(*subcommand);
}

/// Every subcommand, in the order --help lists them.
std::vector<Command> addCommands(CLI::App& app) {
    return {addDiscoverCommand(app), addFreeCommand(app),    addAssignCommand(app),
            addBatchCommand(app),    addOneKeyCommand(app),  addHistoryCommand(app),
            addUndoCommand(app),     addReleaseCommand(app), addWatchCommand(app)};
}

/// Parses the command line; the exit code when that ends the program (--help, --version, a usage
/// error said), none when the command given is to run.
std::optional<ExitCode> parse(CLI::App& app, const std::vector<std::string>& args, Console& console) {
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error, console.out, console.err);
            return ExitCode::Ok;
        }
        std::string text = error.what();
        std::replace(text.begin(), text.end(), '\n', ' ');
        printError(console, text + " (see --help)");
        return ExitCode::Usage;
    }
    return std::nullopt;
}

ExitCode parseAndRun(const std::vector<std::string>& args, Console& console, CoreOperations& core) {
    CLI::App app{"Puts network printers onto the right IPv4 address.", "quorvex-cli"};
    app.set_version_flag("--version", std::string("quorvex-cli ") + QUORVEX_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(kExitCodes);
    GlobalOptions global;
    addGlobalOptions(app, global);
    const std::vector<Command> commands = addCommands(app);
    refuseEmptyValues(app);
    if (const std::optional<ExitCode> ended = parse(app, args, console)) return *ended;

    LocalSide side{global.interfaceName, std::nullopt};
    if (!global.addressText.empty()) {
        side.address = Ipv4Address::parse(global.addressText);
        if (!side.address) {
            printError(console, "bad --address \"" + printable(global.addressText) + "\"");
            return ExitCode::InvalidInput;
        }
    }
    // A wait for the journal's lock ends on a stop that the signal handler noted (before arm()
    // the signal ends the program: the wait is a loop of short sleeps, never one blocking call).
    global.journal.stopAsked = [&console] { return console.stop && console.stop->caught() != 0; };
    Context context{console, core, std::move(side), global.journal};
    context.patience =
        std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(global.patience));
    for (const Command& command : commands)
        if (*command.subcommand) return command.run(context);
    return ExitCode::Usage;  // not reached: the parser requires one subcommand
}

}  // namespace

int runCli(const std::vector<std::string>& args, Console& console, CoreOperations& core) {
    try {
        const ExitCode code = parseAndRun(args, console, core);
        return static_cast<int>(outputWritten(console) ? code : ExitCode::OutputFailed);
    } catch (const std::exception& fault) {
        printError(console, std::string("internal error: ") + fault.what());
    } catch (...) {
        printError(console, "internal error");
    }
    return static_cast<int>(ExitCode::Internal);
}

}  // namespace quorvex::cli
