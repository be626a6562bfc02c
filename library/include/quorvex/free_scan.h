// Free-address scan: which host numbers of the PC's /24 nobody answers for by ARP.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/status.h"

namespace quorvex {

enum class ArpBackend {
    Automatic,        ///< the library's own requests where the process may send them, else the system's
    RawSocket,        ///< ARP requests the library writes itself on the PC's interface (privileged)
    KernelNeighbour,  ///< the operating system's own address resolution (no privilege needed)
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
    std::error_code systemError;  ///< why the probes could not be carried out, if the system said
    /// StartupFailed because no ARP question could be asked (no backend opened, or the platform
    /// cannot ask, as SendARP under wine): not the network service.
    bool arpUnavailable = false;
};

/// Probes host numbers 1..254 of the PC's /24. Scans in one process run one after another.
/// An address is listed only when its probe ran to the end unanswered and it is neither one of
/// the PC's own addresses, nor heard from during the scan, nor reachable in the kernel's table.
/// StartupFailed: no probe backend could be opened (RawSocket without the privilege, say), or a
/// probe could not be carried out (the platform cannot ask); then no address is listed, since
/// nothing is known about the addresses of the failed probes.
QUORVEX_CORE_API FreeScanResult scanFreeAddresses(const FreeScanOptions& options);

}  // namespace quorvex
