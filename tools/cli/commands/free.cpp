// free: the addresses of the PC's subnet (or of --range) that no host answers ARP for.
#include <CLI/CLI.hpp>
#include <memory>
#include <mutex>

#include "command.h"
#include "output.h"
#include "quorvex/free_scan.h"
#include "report.h"

namespace quorvex::cli {

namespace {

struct FreeArgs {
    bool json = false;
    std::string range;                ///< empty: the adapter's subnet
    int rate = kDefaultArpFrameRate;  ///< ARP frames a second at most
};

using nlohmann::json;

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
    const ScanTargets& scanned = scan.plan.targets;
    if (args.json) {
        json addresses = json::array();
        for (const Ipv4Address& address : scan.freeAddresses)
            addresses.push_back(address.toString());
        console.out << jsonText({{"local", localJson(scan.local)},
                                 {"backend", backendName(scan.backendUsed)},
                                 {"scanned",
                                  {{"network", scanned.toString()},
                                   {"hosts", scanned.count()},
                                   {"subnet", scan.plan.subnet.toString()},
                                   {"text", scanned.describe()}}},
                                 {"rate", options.frameRate},
                                 {"frames", scan.framesSent},
                                 {"free", addresses}});
    } else {
        for (const Ipv4Address& address : scan.freeAddresses)
            console.out << address.toString() << "\n";
        printNote(console, "scanned " + scanned.describe() + ": " +
                               std::to_string(scan.freeAddresses.size()) + " free");
    }
    return ExitCode::Ok;
}

}  // namespace

Command addFreeCommand(CLI::App& app) {
    const auto args = std::make_shared<FreeArgs>();
    CLI::App* freeScan =
        app.add_subcommand("free", "list the addresses of the PC's subnet that no host answers for");
    freeScan->add_flag("--json", args->json, "as JSON");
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
