#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>

#include "commands.h"
#include "output.h"
#include "watch.h"

namespace quorvex::cli {

namespace {

constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  done; every printer sent to answers from its new address\n"
    "  1  internal error\n"
    "  2  usage error\n"
    "  3  invalid input: a bad MAC, address, mask or batch line, an unreadable file, or a target\n"
    "     the address check refuses (the other lines of a batch are still sent)\n"
    "  4  a target address is held by a live host or another printer (nothing sent)\n"
    "  5  network failure (the reason in words on standard error)\n"
    "  6  not every printer confirmed, or printers left without a free address\n"
    "  7  onekey: nothing sent (plan not confirmed, or no free address)\n"
    "  8  standard output or the journal could not be written: what was sent is finished first\n"
    "     (its report then goes to standard error); a journal that cannot be opened sends nothing\n"
    "  130, 143  SIGINT or SIGTERM after sending began: the report of what was sent is printed\n"
    "     (before sending, a signal ends the program at once and nothing is sent)\n"
    "\n"
    "MAC addresses are accepted with - or : and in either case.";

ExitCode parseAndRun(const std::vector<std::string>& args, Console& console, CoreOperations& core) {
    CLI::App app{"Puts network printers onto the right IPv4 address.", "quorvex-cli"};
    app.set_version_flag("--version", std::string("quorvex-cli ") + QUORVEX_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.footer(kExitCodes);

    std::string interfaceName;
    std::string addressText;
    app.add_option("--interface", interfaceName, "the PC's adapter that faces the printers")->type_name("IF");
    app.add_option("--address", addressText, "the PC's address that faces the printers")->type_name("ADDR");
    JournalChoice journal;
    CLI::Option* journalPathOption =
        app.add_option("--journal", journal.path,
                       "the journal file (default: $QUORVEX_JOURNAL or the user's state folder)")
            ->type_name("PATH");
    app.add_flag("--no-journal", journal.off, "move printers without writing the journal")
        ->excludes(journalPathOption);

    DiscoverArgs discoverArgs;
    CLI::App* discover =
        app.add_subcommand("discover", "list the printers (serial, MAC, address) as they answer");
    CLI::Option* discoverJson = discover->add_flag("--json", discoverArgs.json, "as JSON");
    discover->add_flag("--csv", discoverArgs.csv, "as CSV")->excludes(discoverJson);

    FreeArgs freeArgs;
    CLI::App* freeScan =
        app.add_subcommand("free", "list the addresses of the PC's subnet that no host answers for");
    freeScan->add_flag("--json", freeArgs.json, "as JSON");
    freeScan
        ->add_option("--range", freeArgs.range,
                     "scan these addresses of the PC's subnet instead (198.18.0.0/22 or A-B; at most 4094)")
        ->type_name("NET|A-B");
    freeScan->add_option("--rate", freeArgs.rate, "ARP frames a second at most (default 1500)")
        ->type_name("N")
        ->check(CLI::Range(1, 100000));

    AssignArgs assignArgs;
    CLI::App* assign = app.add_subcommand("assign", "give one printer a new address");
    assign->add_option("MAC", assignArgs.mac, "the printer's MAC address (not with --serial)");
    assign->add_option("IP", assignArgs.address, "the new address");
    assign->add_option("--serial", assignArgs.serial, "the printer's serial number, in place of its MAC")
        ->type_name("S");
    assign->add_option("--mask", assignArgs.mask, "subnet mask (default: the PC's adapter)")->type_name("M");
    assign->add_option("--gateway", assignArgs.gateway, "gateway (default: the PC's adapter)")
        ->type_name("G");
    assign->add_flag("--force", assignArgs.force, "send even when a live host holds IP");
    assign->add_flag("--json", assignArgs.json, "as JSON");

    BatchArgs batchArgs;
    CLI::App* batch =
        app.add_subcommand("batch", "give the printers of a CSV file (mac,ip[,mask,gateway]) new addresses");
    batch->add_option("FILE", batchArgs.file, "the CSV file, - for standard input")->required();
    batch->add_flag("--force", batchArgs.force, "send even when live hosts hold target addresses");
    batch->add_flag("--json", batchArgs.json, "as JSON");

    OneKeyArgs oneKeyArgs;
    CLI::App* oneKey =
        app.add_subcommand("onekey", "give every printer found a free address of the PC's subnet");
    oneKey->add_option("--mask", oneKeyArgs.mask, "subnet mask (default: the PC's adapter)")->type_name("M");
    oneKey->add_option("--gateway", oneKeyArgs.gateway, "gateway (default: the PC's adapter)")
        ->type_name("G");
    oneKey->add_flag("--yes", oneKeyArgs.yes, "apply the plan without asking");
    oneKey->add_flag("--json", oneKeyArgs.json, "as JSON");

    HistoryArgs historyArgs;
    CLI::App* history =
        app.add_subcommand("history", "show the journal: one line a printer and run, oldest first");
    history->add_option("--mac", historyArgs.mac, "only this printer")->type_name("M");
    history->add_option("--serial", historyArgs.serial, "only the printer with this serial number")
        ->type_name("S");
    history->add_option("--since", historyArgs.since, "only from this date or time on")->type_name("DATE");
    history->add_option("--run", historyArgs.run, "only this run")->type_name("ID");
    CLI::Option* historyJson = history->add_flag("--json", historyArgs.json, "as JSON");
    history->add_flag("--csv", historyArgs.csv, "as CSV, the journal's own columns")->excludes(historyJson);

    UndoArgs undoArgs;
    CLI::App* undo = app.add_subcommand("undo", "move the printers of a run back to their old addresses");
    undo->add_option("RUN", undoArgs.run, "the run, as history shows it");
    undo->add_flag("--last", undoArgs.last, "the latest run that sent anything");
    undo->add_option("--mask", undoArgs.mask, "mask for old addresses outside the adapter's subnet")
        ->type_name("M");
    undo->add_option("--gateway", undoArgs.gateway, "gateway for old addresses outside the adapter's subnet")
        ->type_name("G");
    undo->add_flag("--json", undoArgs.json, "as JSON");

    WatchArgs watchArgs;
    CLI::App* watch = app.add_subcommand(
        "watch", "discover every few seconds and give each printer that appears an address of a pool");
    watch->add_option("--pool", watchArgs.pool, "the addresses to give, lowest first (A-B or a subnet)")
        ->type_name("A-B");
    watch->add_option("--mask", watchArgs.mask, "subnet mask (default: the PC's adapter)")->type_name("M");
    watch->add_option("--gateway", watchArgs.gateway, "gateway (default: the PC's adapter)")->type_name("G");
    watch
        ->add_option("--plan", watchArgs.plan,
                     "give the printers of this CSV file (mac or serial,ip[,mask,gateway]) their addresses; "
                     "leave the others alone")
        ->type_name("FILE");
    watch->add_option("--only-mac", watchArgs.onlyMac, "only printers whose MAC starts so (e.g. 02-51-56)")
        ->type_name("PREFIX");
    watch->add_option("--only-serial", watchArgs.onlySerial, "only printers whose serial number starts so")
        ->type_name("PREFIX");
    watch->add_option("--every", watchArgs.every, "seconds from one discovery to the next (default 2)")
        ->type_name("SECONDS");
    watch->add_flag("--once", watchArgs.once, "one discovery and its moves, then end");
    watch->add_flag("--json", watchArgs.json, "each event as one JSON object a line");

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

    LocalSide side{interfaceName, std::nullopt};
    if (!addressText.empty()) {
        side.address = Ipv4Address::parse(addressText);
        if (!side.address) {
            printError(console, "bad --address \"" + printable(addressText) + "\"");
            return ExitCode::InvalidInput;
        }
    }
    Context context{console, core, std::move(side), journal};
    if (*discover) return runDiscover(context, discoverArgs);
    if (*freeScan) return runFree(context, freeArgs);
    if (*assign) return runAssign(context, assignArgs);
    if (*batch) return runBatch(context, batchArgs);
    if (*history) return runHistory(context, historyArgs);
    if (*undo) return runUndo(context, undoArgs);
    if (*watch) return runWatch(context, watchArgs);
    return runOneKey(context, oneKeyArgs);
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
