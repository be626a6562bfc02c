// Printer discovery: broadcast the information request, listen for the window, one record per
// printer in the order of their first answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/network.h"
#include "quorvex/status.h"

namespace quorvex {

inline constexpr std::uint16_t kDevicePort = 3289;
inline constexpr std::uint16_t kDiscoveryPort = 9100;
inline constexpr std::uint16_t kAssignPort = 9110;
inline constexpr std::chrono::milliseconds kListeningWindow{500};

/// What both broadcast exchanges take: the PC's side, the ports, the copies of each request,
/// the listening window and how many answers to store.
struct ExchangeOptions {
    LocalSide local;
    std::uint16_t devicePort = kDevicePort;
    std::uint16_t localPort = 0;
    int copies = 1;
    std::chrono::milliseconds window = kListeningWindow;
    std::size_t capacity = std::numeric_limits<std::size_t>::max();  ///< answers to store at most
};

struct DiscoveryOptions : ExchangeOptions {
    DiscoveryOptions() {
        localPort = kDiscoveryPort;
        copies = 3;
    }
};

struct PrinterInfo {
    std::string mac;      ///< the MAC text as the printer sent it (up to 17 characters)
    std::string serial;   ///< up to 10 characters
    Ipv4Address address;  ///< the answer's source address
};

struct DiscoveryResult {
    Status status = Status::Ok;
    std::vector<PrinterInfo> printers;
    LocalInterface local;         ///< the PC's side that was used (valid from the bind on)
    std::error_code systemError;  ///< the system's error of the failing step, if it gave one
};

QUORVEX_CORE_API DiscoveryResult discoverPrinters(const DiscoveryOptions& options);
QUORVEX_CORE_API DiscoveryResult discoverPrinters(Network& network, Clock& clock,
                                                  const DiscoveryOptions& options);

}  // namespace quorvex
