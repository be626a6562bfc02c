// Printer discovery: broadcast the information request, listen for the window, one record per
// printer in the order of their first answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/network.h"
#include "quorvex/services.h"
#include "quorvex/status.h"

namespace quorvex {

inline constexpr std::uint16_t kDevicePort = 3289;
inline constexpr std::uint16_t kDiscoveryPort = 9100;
inline constexpr std::uint16_t kAssignPort = 9110;
inline constexpr std::chrono::milliseconds kListeningWindow{500};
/// How long the reading may go on after the window while answers keep arriving.
inline constexpr std::chrono::milliseconds kDrainLimit{250};
/// Answers stored at most unless the caller asks for another cap.
inline constexpr std::size_t kDefaultAnswerCap = 4096;

/// What both broadcast exchanges take: the PC's side, the ports, the copies of each request,
/// the listening window and how many answers to store.
struct ExchangeOptions {
    LocalSide local;
    std::uint16_t devicePort = kDevicePort;
    std::uint16_t localPort = 0;
    int copies = 1;
    std::chrono::milliseconds window = kListeningWindow;
    std::size_t capacity = kDefaultAnswerCap;  ///< answers to store at most
};

/// What the reading met besides the answers it stored. Any host of the LAN can send anything
/// to the port: a datagram that cannot be an answer is skipped and counted, never the end.
struct ListenReport {
    enum class Skip {
        Empty,     ///< a zero-length datagram
        Oversize,  ///< longer than the 1024 bytes an answer may have
    };
    struct Skipped {
        Skip kind = Skip::Empty;
        Ipv4Address source;
        std::size_t count = 0;
    };
    /// Per kind and sender, in order of their first datagram; senders past the first
    /// kMaxSkipSenders are summed in one entry with source 0.0.0.0.
    std::vector<Skipped> skipped;
    std::size_t beyondCapacity = 0;  ///< new printers not listed because the cap was reached
    bool cutShort = false;           ///< answers still queued when the drain limit ended the reading
    static constexpr std::size_t kMaxSkipSenders = 16;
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
    /// Answers that repeat a stored printer's MAC from another source address or in another
    /// spelling ("025156000001" for "02-51-56-00-00-01"), once per address and MAC text and at
    /// most kMaxOtherSources. Printers are keyed by the MAC their text reads as (a text that
    /// reads as none, by itself), so another spelling is never a printer of its own. Any host can
    /// send one, and either may come first: a caller that must know where a printer answers from
    /// looks at these too.
    std::vector<PrinterInfo> otherSources;
    static constexpr std::size_t kMaxOtherSources = 64;
    LocalInterface local;         ///< the PC's side that was used (valid from the bind on)
    std::error_code systemError;  ///< the system's error of the failing step, if it gave one
    ListenReport listening;
};

/// What discovery keys a printer by: the canonical text of the MAC its text reads as
/// ("02-51-56-00-00-01" for "025156000001"), or the text itself when it reads as none. Two
/// answers with one key are one printer.
QUORVEX_CORE_API std::string printerKey(std::string_view macText);

/// On the running system's services.
QUORVEX_CORE_API DiscoveryResult discoverPrinters(const DiscoveryOptions& options);
QUORVEX_CORE_API DiscoveryResult discoverPrinters(const Services& services, const DiscoveryOptions& options);

}  // namespace quorvex
