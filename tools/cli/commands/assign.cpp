// assign: one printer, named by its MAC or serial number, to a new address.
#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "move.h"
#include "output.h"
#include "report.h"
#include "steps.h"

namespace quorvex::cli {

namespace {

struct AssignArgs {
    std::string mac;     ///< empty with --serial (the address may stand here then)
    std::string serial;  ///< --serial
    std::string address;
    std::string mask;
    std::string gateway;
    bool force = false;
    bool unseen = false;  ///< send even when no printer answered the discovery with the MAC
    bool json = false;
};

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
        return refusedWhole(context, {{0, *problem}}, args.json, ExitCode::InvalidInput);
    RunJournal journal(context.journal, "assign");
    if (const std::optional<ExitCode> refused = startJournal(context, journal, args.json)) return *refused;
    return moveTargets(context, {target}, args.force, args.json, Style::Single, MoveKind::Plan, {},
                       args.unseen);
}

}  // namespace

Command addAssignCommand(CLI::App& app) {
    const auto args = std::make_shared<AssignArgs>();
    CLI::App* assign = app.add_subcommand("assign", "give one printer a new address");
    assign->add_option("MAC", args->mac, "the printer's MAC address (not with --serial)");
    assign->add_option("IP", args->address, "the new address");
    assign->add_option("--serial", args->serial, "the printer's serial number, in place of its MAC")
        ->type_name("S");
    assign->add_option("--mask", args->mask, "subnet mask (default: the PC's adapter)")->type_name("M");
    assign->add_option("--gateway", args->gateway, "gateway (default: the PC's adapter)")->type_name("G");
    assign->add_flag("--force", args->force, "send even when a live host holds IP");
    assign->add_flag("--unseen", args->unseen, "send even when no printer answered the discovery with MAC");
    assign->add_flag("--json", args->json, "as JSON");
    return {assign, [args](Context& context) { return runAssign(context, *args); }};
}

}  // namespace quorvex::cli
