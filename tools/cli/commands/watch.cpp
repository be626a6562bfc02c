// watch: the options of the watch mode; the watch itself is in watch.cpp.
#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "watch.h"

namespace quorvex::cli {

Command addWatchCommand(CLI::App& app) {
    const auto args = std::make_shared<WatchArgs>();
    CLI::App* watch = app.add_subcommand(
        "watch", "discover every few seconds and give each printer that appears an address of a pool");
    watch->add_option("--pool", args->pool, "the addresses to give, lowest first (A-B or a subnet)")
        ->type_name("A-B");
    watch->add_option("--mask", args->mask, "subnet mask (default: the PC's adapter)")->type_name("M");
    watch->add_option("--gateway", args->gateway, "gateway (default: the PC's adapter)")->type_name("G");
    watch
        ->add_option("--plan", args->plan,
                     "give the printers of this CSV file (mac or serial,ip[,mask,gateway]) their addresses; "
                     "leave the others alone")
        ->type_name("FILE");
    watch->add_option("--only-mac", args->onlyMac, "only printers whose MAC starts so (e.g. 02-51-56)")
        ->type_name("PREFIX");
    watch->add_option("--only-serial", args->onlySerial, "only printers whose serial number starts so")
        ->type_name("PREFIX");
    watch->add_option("--every", args->every, "seconds from one discovery to the next (default 2)")
        ->type_name("SECONDS");
    watch->add_flag("--once", args->once, "one discovery and its moves, then end");
    watch->add_flag("--json", args->json, "each event as one JSON object a line");
    return {watch, [args](Context& context) { return runWatch(context, *args); }};
}

}  // namespace quorvex::cli
