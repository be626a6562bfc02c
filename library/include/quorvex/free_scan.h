// Free-address scan: which host addresses of the PC's subnet nobody answers for by ARP.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quorvex/address_rules.h"
#include "quorvex/arp_backend.h"
#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/services.h"
#include "quorvex/status.h"

namespace quorvex {

/// The most addresses one scan probes: the hosts of a /20. The adapter's subnet is scanned whole
/// up to this size; a wider one scans the PC's /24 inside it unless a range is named.
inline constexpr std::uint32_t kMaxScanAddresses = 4094;

/// The addresses a scan covers, first to last inclusive: the hosts of a subnet, or a range.
struct QUORVEX_CORE_API ScanTargets {
    Ipv4Address first;
    Ipv4Address last;
    std::optional<Subnet> subnet;  ///< set when the targets are the host addresses of this subnet

    /// The host addresses of `subnet` (a /31 or /32: its addresses as they are).
    static ScanTargets hostsOf(const Subnet& subnet);
    /// "198.18.0.0/22" (the hosts of that subnet) or "198.18.0.5-198.18.0.90"; none for other text
    /// or a range whose end lies before its start.
    static std::optional<ScanTargets> parse(std::string_view text);

    std::uint32_t count() const { return last.toHostOrder() - first.toHostOrder() + 1; }
    bool contains(Ipv4Address address) const { return first <= address && address <= last; }
    /// "203.0.113.0/25" or "198.18.0.5-198.18.0.90"
    std::string toString() const;
    /// "203.0.113.0/25, 126 hosts"
    std::string describe() const;

    friend bool operator==(const ScanTargets&, const ScanTargets&) = default;
};

/// Why a scan probes nothing.
enum class ScanProblem {
    AdapterNoSubnet,     ///< the adapter is a /31 or /32: there is no subnet to hand out from
    RangeOutsideSubnet,  ///< the named range does not lie inside the adapter's subnet
    RangeTooLarge,       ///< the named range holds more than kMaxScanAddresses host addresses
    RangeHasNoHosts,     ///< the named range holds only the subnet's network or broadcast address
};

/// What a scan of `local` will probe, or why it probes nothing.
struct QUORVEX_CORE_API ScanPlan {
    /// The adapter's subnet; a /24 is assumed when the adapter reports no usable mask.
    Subnet subnet;
    ScanTargets targets;
    std::optional<ScanProblem> problem;

    /// "the range 198.51.100.0/24 is not inside the PC's subnet 203.0.113.0/25"
    std::string problemText() const;
};

/// The addresses to probe: the named range (it must lie inside the adapter's subnet; the subnet's
/// network and broadcast addresses are left out), else every host of the adapter's subnet from a
/// /30 up to kMaxScanAddresses, else the hosts of the PC's /24 inside a wider subnet.
QUORVEX_CORE_API ScanPlan planFreeScan(const LocalInterface& local, const std::optional<ScanTargets>& range);

struct FreeScanOptions {
    LocalSide local;
    ArpBackend backend = ArpBackend::Automatic;
    /// The addresses to scan instead of the adapter's subnet (see planFreeScan).
    std::optional<ScanTargets> range;
    /// ARP frames a second at most, spread evenly (1 or more).
    int frameRate = kDefaultArpFrameRate;
    /// Called as addresses are settled: (addresses settled, addresses in all). May be empty.
    std::function<void(int, int)> progress;
};

/// Why a scan that began to probe failed. Nothing is listed then: an address whose probe did not
/// run, or whose answer could not come back, is not known to be free.
enum class ScanBreak {
    None,
    AdapterDown,       ///< the adapter went down (or lost its link) during the scan (NoLocalAddress)
    AddressLost,       ///< the adapter lost the PC's address during the scan (NoLocalAddress)
    ProbesNotStarted,  ///< probe threads could not be started, as under a limit on threads (StartupFailed)
    ProbesNotSent,     ///< ARP questions could not be sent (SendFailed)
};

/// A scanned address something showed held, with the MAC heard claiming it when the backend
/// can tell (the raw one can; the kernel's resolution cannot).
struct HeldAddress {
    Ipv4Address address;
    std::optional<MacAddress> mac;
    friend bool operator==(const HeldAddress&, const HeldAddress&) = default;
};

struct FreeScanResult {
    Status status = Status::Ok;
    std::vector<Ipv4Address> freeAddresses;  ///< in the order their probes ended
    /// Ok: the other scanned addresses (held), lowest first; the PC's own and the gateway are
    /// never asked for and not among them.
    std::vector<HeldAddress> held;
    LocalInterface local;
    /// What was scanned (NothingToScan: what would have been, where the plan got that far).
    ScanPlan plan;
    ArpBackend backendUsed = ArpBackend::Automatic;
    std::error_code systemError;  ///< why the probes could not be carried out, if the system said
    int framesSent = 0;           ///< ARP questions this scan sent (the raw backend's)
    /// StartupFailed because no ARP question could be asked (no backend opened, or the platform
    /// cannot ask, as SendARP under wine): not the network service.
    bool arpUnavailable = false;
    ScanBreak broken = ScanBreak::None;
    /// ProbesNotStarted, ProbesNotSent: how many of how many.
    int probesFailed = 0;
    int probesInAll = 0;
};

/// Probes the addresses of planFreeScan() and lists those nobody answered for. Neither the PC's own
/// addresses nor the adapter's gateway are ever asked for or listed; an address is listed only
/// when its probe ran to the end unanswered and nothing seen during the scan, nor the kernel's
/// table, shows it held. The raw backend sends from one thread, at most `frameRate` frames a
/// second: first one question to every address, back to back; then each address not heard from
/// is asked again at its own times, four questions in all within its patience while no answer has
/// gone missing on the link, twelve (150 ms apart, the patience waited after each) for every
/// address not heard from once one has. Scans in one process run one after another.
/// NothingToScan: the plan has a problem, nothing was probed.
/// StartupFailed: no probe backend could be opened (RawSocket without the privilege, say), or a
/// probe could not be carried out (the platform cannot ask); then no address is listed, since
/// nothing is known about the addresses of the failed probes. The same when the scan breaks
/// (`broken`): the adapter went down or lost its address at any time during the scan, probe
/// threads could not be started, or questions could not be sent.
/// The first form runs on the running system's services.
QUORVEX_CORE_API FreeScanResult scanFreeAddresses(const FreeScanOptions& options);
QUORVEX_CORE_API FreeScanResult scanFreeAddresses(const Services& services, const FreeScanOptions& options);

}  // namespace quorvex
