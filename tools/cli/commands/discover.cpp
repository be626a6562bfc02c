// discover: the printers as they answer, as a table, JSON or CSV; the record learns where the
// printers it keeps an address for answer now.
#include <CLI/CLI.hpp>
#include <memory>

#include "command.h"
#include "output.h"
#include "quorvex/shown_text.h"
#include "reserved.h"
#include "steps.h"

namespace quorvex::cli {

namespace {

struct DiscoverArgs {
    bool json = false;
    bool csv = false;
};

using nlohmann::json;

/// A reserved printer that answers elsewhere ends its reservation (a "seen" row). Listing never
/// fails for the record: what cannot be read or written is a warning.
void learnWhereTheyAre(Context& context, const DiscoveryResult& found) {
    if (context.journal.off || found.printers.empty()) return;
    const std::filesystem::path file = journalFile(context.journal);
    if (file.empty()) return;
    ReservationsRead read = readReservations(file);
    if (read.error) {
        printWarning(context.console, "cannot read the journal " + pathText(file) +
                                          " (its reservations): " + read.error.message());
        return;
    }
    learnFromDiscovery(context, read.reservations, found, "discover");
}

ExitCode runDiscover(Context& context, const DiscoverArgs& args) {
    const std::optional<DiscoveryResult> found = discoverOrReport(context);
    if (!found) return ExitCode::NetworkFailure;
    learnWhereTheyAre(context, *found);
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

}  // namespace

Command addDiscoverCommand(CLI::App& app) {
    const auto args = std::make_shared<DiscoverArgs>();
    CLI::App* discover =
        app.add_subcommand("discover", "list the printers (serial, MAC, address) as they answer");
    CLI::Option* discoverJson = discover->add_flag("--json", args->json, "as JSON");
    discover->add_flag("--csv", args->csv, "as CSV")->excludes(discoverJson);
    return {discover, [args](Context& context) { return runDiscover(context, *args); }};
}

}  // namespace quorvex::cli
