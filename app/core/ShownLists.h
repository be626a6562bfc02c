// What the pages' lists show, as one rule for both front-ends: a printer row whose new address is
// saved but not sent shows it as planned beside the address the printer answered with (never in
// its place); the counts beside the lists; and what both pages do after any sending (batch,
// one-key, manual input): the free list loses every address just given and the printer lists
// show what the printers answer now.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvx::core {

/// Between the address a printer answered with and the one saved for it: "203.0.113.21 → 203.0.113.3".
inline constexpr const char* kPlannedMark = " → ";
/// A printer list's count: "8 台打印机"; the free list's: "243 个空闲IP".
inline constexpr const char* kPrinterCountFormat = "%d 台打印机";
inline constexpr const char* kFreeCountFormat = "%d 个空闲IP";

/// The address cell of a printer row: `current`, or `current → planned` when a new address is
/// saved for the printer (`planned` not empty).
std::string plannedAddressText(std::string_view current, std::string_view planned);

/// An address cell split into what the printer answered with and what is saved for it.
struct RowAddress {
    std::string current;
    std::string planned;  ///< empty: nothing saved
};
RowAddress rowAddress(std::string_view cell);

std::string printerCountText(int count);
std::string freeCountText(int count);

/// The free list's addresses after a sending gave `sent` away, in their order.
std::vector<std::string> freeAfterSending(const std::vector<std::string>& free,
                                          const std::vector<std::string>& sent);

}  // namespace qvx::core
