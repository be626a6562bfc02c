// The exported class's free-address scan: host numbers 1..254 of the PC's /24, one probe thread
// each, into the process-wide FreeTable.
#pragma once

#include "quorvex/free_scan.h"

namespace quorvex {

/// Probes host numbers 1..254 of the PC's /24, each on a thread of its own started 1 ms after the
/// one before, and lists those nobody answered for, in the order their probes ended. Addresses
/// outside the adapter's subnet, its network and broadcast address, the PC's own addresses and
/// the adapter's gateway are never asked for nor listed (their threads end at once).
/// `options.range` is not used. Shares the lock of scanFreeAddresses.
FreeScanResult scanFreeTable(const Services& services, const FreeScanOptions& options);

}  // namespace quorvex
