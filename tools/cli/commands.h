// The subcommands of quorvex-cli, each given its parsed arguments.
#pragma once

#include <string>
#include <vector>

#include "context.h"
#include "quorvex/discovery.h"
#include "quorvex/free_scan.h"

namespace quorvex::cli {

struct DiscoverArgs {
    bool json = false;
    bool csv = false;
};
struct FreeArgs {
    bool json = false;
    std::string range;                ///< empty: the adapter's subnet
    int rate = kDefaultArpFrameRate;  ///< ARP frames a second at most
};
struct AssignArgs {
    std::string mac;
    std::string address;
    std::string mask;
    std::string gateway;
    bool force = false;
    bool json = false;
};
struct BatchArgs {
    std::string file;  ///< "-": standard input
    bool force = false;
    bool json = false;
};
struct OneKeyArgs {
    bool yes = false;
    bool json = false;
};

ExitCode runDiscover(Context& context, const DiscoverArgs& args);
ExitCode runFree(Context& context, const FreeArgs& args);
ExitCode runAssign(Context& context, const AssignArgs& args);
ExitCode runBatch(Context& context, const BatchArgs& args);
ExitCode runOneKey(Context& context, const OneKeyArgs& args);

/// Printer i takes free address i, both in the order the library returned them.
struct PlannedMove {
    PrinterInfo printer;
    Ipv4Address address;
};
struct Unpaired {
    PrinterInfo printer;
    std::string reason;
};
struct Pairing {
    std::vector<PlannedMove> moves;
    std::vector<Unpaired> unpaired;
};
Pairing pairPrinters(const std::vector<PrinterInfo>& printers, const std::vector<Ipv4Address>& freeAddresses);

}  // namespace quorvex::cli
