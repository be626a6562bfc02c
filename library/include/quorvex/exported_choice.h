// What the exported class CQuorvexDLL takes from its process beyond its fixed constants. Its
// methods have no parameter for the PC's side or for progress, so a program that lets the user
// choose sets them here once, for every object of the class.
#pragma once

#include <functional>

#include "quorvex/export.h"
#include "quorvex/free_scan.h"
#include "quorvex/local_side.h"

namespace quorvex {

/// The PC's side every later call of every CQuorvexDLL object uses (discovery, assignment with
/// the adapter's mask and gateway, free-address scan). Empty, as at start: the library's rule.
/// Thread-safe; a call already running keeps the side it started with.
QUORVEX_CORE_API void setExportedLocalSide(const LocalSide& side);
QUORVEX_CORE_API LocalSide exportedLocalSide();

/// Called by fnGetOfflineAddr from its probe threads as probes end, with the probes ended and
/// the probes in all; calls do not overlap. Empty, as at start: none. A scan already running
/// keeps the callback it started with.
QUORVEX_CORE_API void setExportedScanProgress(std::function<void(int ended, int total)> progress);

/// Whether the calling thread's last fnGetOfflineAddr failed because no ARP question could be
/// asked (the system cannot send them, as SendARP under wine): its result, QUORVEX_ERR_STARTUP,
/// is the same as when the network service does not start. False before the first scan.
QUORVEX_CORE_API bool lastExportedScanLackedArp();

/// What broke off the calling thread's last fnGetOfflineAddr (the link went away, probe threads
/// could not start, questions could not be sent), which its result code alone cannot tell. None
/// when it did not break off, and before the first scan.
QUORVEX_CORE_API ScanBreak lastExportedScanBreak();

}  // namespace quorvex
