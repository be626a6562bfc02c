// The journal as its readers see it: the rows a filter lets through, one entry a target and run.
#include "quorvex/journal.h"

#include <map>
#include <tuple>

namespace quorvex {

std::vector<JournalRow> journalEntries(const std::vector<JournalRow>& rows, const JournalFilter& filter) {
    std::vector<JournalRow> entries;
    // (run, MAC, serial, new address) -> its entry
    std::map<std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>, std::size_t>
        index;
    for (const JournalRow& row : rows) {
        if (filter.run && row.run != *filter.run) continue;
        if (filter.serial && row.serial != *filter.serial) continue;
        if (filter.mac && MacAddress::parse(row.mac) != filter.mac) continue;
        if (filter.since) {
            const std::optional<std::int64_t> time = parseJournalTime(row.time);
            if (!time || *time < *filter.since) continue;
        }
        const auto key = std::tuple{std::string_view(row.run), std::string_view(row.mac),
                                    std::string_view(row.serial), std::string_view(row.newAddress)};
        const auto [at, isNew] = index.emplace(key, entries.size());
        if (isNew) {
            entries.push_back(row);
            continue;
        }
        JournalRow& kept = entries[at->second];
        kept.outcome = row.outcome;
        kept.detail = row.detail;
        if (!row.mask.empty()) kept.mask = row.mask;
        if (!row.gateway.empty()) kept.gateway = row.gateway;
        if (kept.oldAddress.empty()) kept.oldAddress = row.oldAddress;
    }
    return entries;
}

}  // namespace quorvex
