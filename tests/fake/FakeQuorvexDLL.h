// A fake build of the device library for the GUI tests: CQuorvexDLL from the real header, with
// results a test scripts beforehand and a record of every call it got. Nothing touches a network.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quorvex/free_scan.h"
#include "quorvex/local_side.h"

namespace fake {

struct Script {
    int printerResult = 0;
    std::vector<std::string> printers;  ///< record texts "MAC\nserial\naddress", in answer order
    int batchResult = 0;
    std::vector<std::string> replies;  ///< reply texts of every batch
    int freeResult = 0;
    bool freeLacksArp = false;  ///< what lastExportedScanLackedArp() tells after a failed scan
    quorvex::ScanBreak freeBreak = quorvex::ScanBreak::None;  ///< lastExportedScanBreak() after one
    std::vector<std::string> freeAddresses;
    bool holdFreeScan = false;               ///< fnGetOfflineAddr waits for releaseFreeScan()
    int progressEnded = 0;                   ///< fnGetOfflineAddr first reports (progressEnded, 254) when > 0
    std::vector<quorvex::Adapter> adapters;  ///< what listAdapters() gives
    /// What findLocalInterface() gives for an empty choice (the library's own rule); a choice
    /// naming a listed adapter finds that one.
    std::optional<std::string> ruleChooses;
    /// The default gateway findLocalInterface() reports for every adapter.
    std::string gateway;
    /// A batch moves each printer it names to its new address (the records above change).
    bool printersMove = false;
    /// Other hosts holding addresses, as the conflict probe sees them: address -> MAC.
    std::map<std::string, std::string> heldBy;
    /// False: probeAddressConflicts fails to start, as where the platform cannot ask ARP.
    bool arpStarts = true;
};

struct BatchCall {
    int countIn = 0;
    std::vector<std::pair<int, std::string>> entries;  ///< non-empty slots: index and text
    bool gatewayGiven = false;
    bool maskGiven = false;
    std::string gateway;
    std::string mask;
};

struct Calls {
    int printerSearches = 0;
    std::vector<int> printerCountsIn;
    int freeScans = 0;
    std::vector<int> freeCountsIn;
    std::vector<BatchCall> batches;
    std::vector<std::string> order;  ///< "printers", "free", "batch" in call order
    /// The process-wide choice of the PC's side each call found, in call order.
    std::vector<quorvex::LocalSide> sides;
    std::vector<std::vector<std::string>> probes;  ///< addresses of every conflict probe
    int discoveries = 0;                           ///< discoverPrinters() calls
};

/// The fields of the script's printer records (those with two line feeds).
struct PrinterText {
    std::string mac;
    std::string serial;
    std::string address;
};
std::vector<PrinterText> printerTexts(const Script& script);

/// Starts afresh: empty script, no calls, scan not held.
void reset();
/// Changes the script under the fake's lock.
void setScript(const Script& script);
Script script();
/// A copy of the calls so far.
Calls calls();
/// Lets a held fnGetOfflineAddr return.
void releaseFreeScan();
/// True while a held fnGetOfflineAddr waits.
bool freeScanWaiting();

}  // namespace fake
