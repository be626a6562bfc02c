// free: the addresses of the PC's subnet (or of --range) that no host answers ARP for and that the
// record keeps for no printer; those it keeps are listed apart. With --map, the whole subnet as
// the scan, a discovery and the record see it.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "address_map_text.h"
#include "command.h"
#include "output.h"
#include "quorvex/free_scan.h"
#include "report.h"
#include "reserved.h"

namespace quorvex::cli {

namespace {

struct FreeArgs {
    bool json = false;
    bool map = false;
    std::string range;                ///< empty: the adapter's subnet
    int rate = kDefaultArpFrameRate;  ///< ARP frames a second at most
};

using nlohmann::json;

/// The scanned range's reservations, lowest address first: kept for their printers whether or
/// not anything answers there now.
std::vector<Reservation> reservedIn(const ScanTargets& scanned, const Reservations& reservations) {
    std::vector<Reservation> within;
    for (const Reservation& reservation : reservations.list())
        if (scanned.contains(reservation.address)) within.push_back(reservation);
    return within;
}

/// The map of what the scan saw, with the printers a discovery finds now (a failed discovery
/// is a warning: the map shows no printers then).
std::optional<AddressMap> mapOfScan(Context& context, const FreeScanResult& scan,
                                    const Reservations& reservations) {
    DiscoveryOptions discovery;
    discovery.local = context.local;
    const DiscoveryResult found = context.core.discover(discovery);
    if (found.status != Status::Ok)
        printWarning(context.console,
                     "the map shows no printers: " +
                         failureText(Operation::Discovery, found.status, found.systemError, context.local));
    AddressMapInput input;
    input.local = scan.local;
    input.ownAddresses = context.core.ownAddresses();
    input.scanned = scan.plan.targets;
    input.freeAddresses = scan.freeAddresses;
    input.held = scan.held;
    if (found.status == Status::Ok) input.printers = found.printers;
    input.reservations = &reservations;
    return mapAddresses(input);
}

void printFreeJson(Console& console, const FreeScanResult& scan, int rate,
                   const std::vector<Ipv4Address>& freeAddresses, const std::vector<Reservation>& reserved,
                   const std::optional<AddressMap>& map) {
    const ScanTargets& scanned = scan.plan.targets;
    json addresses = json::array();
    for (const Ipv4Address& address : freeAddresses)
        addresses.push_back(address.toString());
    json kept = json::array();
    for (const Reservation& reservation : reserved)
        kept.push_back({{"address", reservation.address.toString()},
                        {"mac", reservation.mac.toString()},
                        {"serial", printable(reservation.serial)},
                        {"since", reservation.since}});
    json document = {{"local", localJson(scan.local)},
                     {"backend", backendName(scan.backendUsed)},
                     {"scanned",
                      {{"network", scanned.toString()},
                       {"hosts", scanned.count()},
                       {"subnet", scan.plan.subnet.toString()},
                       {"text", scanned.describe()}}},
                     {"rate", rate},
                     {"frames", scan.framesSent},
                     {"free", addresses},
                     {"reserved", kept}};
    if (map) document["map"] = addressMapJson(*map);
    console.out << jsonText(document);
}

/// The free addresses on standard output; each reserved one (the first kMaxListedErrors) and the
/// counts as notes.
void printFreeText(Console& console, const ScanTargets& scanned,
                   const std::vector<Ipv4Address>& freeAddresses, const std::vector<Reservation>& reserved,
                   const std::optional<AddressMap>& map) {
    if (map)
        console.out << addressMapText(*map, mapInColour(console.outIsTerminal, std::getenv("NO_COLOR")));
    else
        for (const Ipv4Address& address : freeAddresses)
            console.out << address.toString() << "\n";
    for (std::size_t i = 0; i < reserved.size() && i < kMaxListedErrors; ++i)
        printNote(console, reserved[i].address.toString() + " reserved for " +
                               printable(reservationHolderText(reserved[i])));
    if (reserved.size() > kMaxListedErrors)
        printNote(console,
                  "... and " + std::to_string(reserved.size() - kMaxListedErrors) + " more reserved");
    std::string counts = std::to_string(freeAddresses.size()) + " free";
    if (!reserved.empty())
        counts += ", " + std::to_string(reserved.size()) + " reserved (not listed as free)";
    printNote(console, "scanned " + scanned.describe() + ": " + counts);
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
    // What the record keeps binds the list: an unreadable journal lists nothing.
    const std::optional<Reservations> reservations = readReservationsOrReport(context);
    if (!reservations) return ExitCode::JournalFailure;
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
    if (scan.status != Status::Ok) return networkFailure(context, scanFailureText(scan, context.local));
    const std::vector<Reservation> reserved = reservedIn(scan.plan.targets, *reservations);
    const std::vector<Ipv4Address> freeAddresses = partFree(scan.freeAddresses, *reservations).free;
    const std::optional<AddressMap> map =
        args.map ? mapOfScan(context, scan, *reservations) : std::optional<AddressMap>();
    if (args.json)
        printFreeJson(console, scan, options.frameRate, freeAddresses, reserved, map);
    else
        printFreeText(console, scan.plan.targets, freeAddresses, reserved, map);
    return ExitCode::Ok;
}

}  // namespace

Command addFreeCommand(CLI::App& app) {
    const auto args = std::make_shared<FreeArgs>();
    CLI::App* freeScan =
        app.add_subcommand("free", "list the addresses of the PC's subnet that no host answers for");
    freeScan->add_flag("--json", args->json, "as JSON");
    freeScan->add_flag("--map", args->map,
                       "show the whole subnet, one character per address (free, host, printer, reserved...)");
    freeScan
        ->add_option("--range", args->range,
                     "scan these addresses of the PC's subnet instead (198.18.0.0/22 or A-B; at most 4094)")
        ->type_name("NET|A-B");
    freeScan->add_option("--rate", args->rate, "ARP frames a second at most (default 1500)")
        ->type_name("N")
        ->check(CLI::Range(1, 100000));
    return {freeScan, [args](Context& context) { return runFree(context, *args); }};
}

}  // namespace quorvex::cli
