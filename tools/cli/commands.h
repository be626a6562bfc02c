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
    std::string mac;     ///< empty with --serial (the address may stand here then)
    std::string serial;  ///< --serial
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
    std::string mask;     ///< empty: the PC's adapter's
    std::string gateway;  ///< empty: the PC's adapter's
    bool yes = false;
    bool json = false;
};

struct HistoryArgs {
    std::string mac;
    std::string serial;
    std::string since;  ///< a date (the PC's midnight) or a time with its offset
    std::string run;
    bool json = false;
    bool csv = false;
};
struct UndoArgs {
    std::string run;
    bool last = false;    ///< the latest run that sent anything
    std::string mask;     ///< for old addresses outside the adapter's subnet
    std::string gateway;  ///< for old addresses outside the adapter's subnet
    bool json = false;
};

ExitCode runDiscover(Context& context, const DiscoverArgs& args);
ExitCode runFree(Context& context, const FreeArgs& args);
ExitCode runAssign(Context& context, const AssignArgs& args);
ExitCode runBatch(Context& context, const BatchArgs& args);
ExitCode runOneKey(Context& context, const OneKeyArgs& args);
ExitCode runHistory(Context& context, const HistoryArgs& args);
ExitCode runUndo(Context& context, const UndoArgs& args);

}  // namespace quorvex::cli
