// The one-key plan: every printer found gets a free address, both in the orders the library
// returned them, and no planned address breaks the address rules.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvex/address_rules.h"
#include "quorvex/discovery.h"
#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"

namespace quorvex {

/// One printer and the checked address, mask and gateway it is to take.
struct OneKeyMove {
    PrinterInfo printer;
    MacAddress mac;
    CheckedPlan plan;
};

/// A printer that keeps its address, and why (English).
struct OneKeyLeftOut {
    PrinterInfo printer;
    std::string reason;
};

/// A free address the plan passed over, and why.
struct OneKeySkippedAddress {
    Ipv4Address address;
    std::string reason;
};

struct OneKeyPlan {
    std::vector<OneKeyMove> moves;              ///< in the printers' order
    std::vector<OneKeyLeftOut> leftOut;         ///< in the printers' order
    std::vector<OneKeySkippedAddress> skipped;  ///< in the free list's order
    /// The adapter cannot lend what the plan needs: nothing is planned.
    std::optional<AddressProblem> adapter;
};

/// Pairs the printers with the free addresses in order. A printer whose MAC text cannot be
/// read, that names no single printer (a group or all-zero MAC) or that repeats an earlier
/// printer's MAC is left out and takes no address. A free address that the address check
/// refuses (with `mask` and `gateway`, each given or the adapter's), that repeats, or that a
/// printer answers from is passed over for the next one. Printers past the last usable free
/// address are left out.
QUORVEX_CORE_API OneKeyPlan planOneKey(const std::vector<PrinterInfo>& printers,
                                       const std::vector<Ipv4Address>& freeAddresses,
                                       std::optional<Ipv4Address> mask, std::optional<Ipv4Address> gateway,
                                       const LocalInterface& local,
                                       std::span<const Ipv4Address> ownAddresses);

}  // namespace quorvex
