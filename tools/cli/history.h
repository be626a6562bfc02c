// The journal as the history command shows it: one entry a target and run, filtered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvex/ipv4.h"
#include "quorvex/journal.h"

namespace quorvex::cli {

struct HistoryFilter {
    std::optional<MacAddress> mac;
    std::optional<std::string> serial;
    std::optional<std::int64_t> since;  ///< seconds since 1970 UTC
    std::optional<std::string> run;
};

/// One target of one run: the time of its first row, the outcome and detail of its last (a
/// "sent" row with nothing after it is a move whose end the journal never learnt).
struct HistoryEntry {
    JournalRow row;
};

/// The rows that pass `filter`, one entry a target and run, oldest first.
std::vector<HistoryEntry> historyEntries(const std::vector<JournalRow>& rows, const HistoryFilter& filter);

}  // namespace quorvex::cli
