// Free-address scan: which host numbers of the PC's /24 nobody answers for by ARP.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/status.h"

namespace quorvex {

enum class ArpBackend {
    Automatic,        ///< raw ARP when the process may open a packet socket, else the kernel's
    RawSocket,        ///< ARP requests on an AF_PACKET socket of the PC's interface
    KernelNeighbour,  ///< the kernel's neighbour resolution, read over rtnetlink (no privilege)
};

/// "raw", "kernel" or "auto": the backend's name in reports and on command lines.
QUORVEX_CORE_API std::string_view backendName(ArpBackend backend);

struct FreeScanOptions {
    LocalSide local;
    ArpBackend backend = ArpBackend::Automatic;
    /// Called from probe threads as probes end: (probes ended, probes in all). May be empty.
    std::function<void(int, int)> progress;
};

struct FreeScanResult {
    Status status = Status::Ok;
    std::vector<Ipv4Address> freeAddresses;  ///< in the order the probes ended
    LocalInterface local;
    ArpBackend backendUsed = ArpBackend::Automatic;
};

/// Probes host numbers 1..254 of the PC's /24. Scans in one process run one after another.
/// An address is listed only when its probe ran to the end unanswered and it is neither one of
/// the PC's own addresses, nor heard from during the scan, nor reachable in the kernel's table.
/// StartupFailed: no probe backend could be opened (RawSocket without CAP_NET_RAW, say).
QUORVEX_CORE_API FreeScanResult scanFreeAddresses(const FreeScanOptions& options);

}  // namespace quorvex
