// The journal as its readers see it: the rows a filter lets through, one entry a target and run,
// from rows in memory or from a stream of them in bounded memory.
#include <map>
#include <tuple>

#include "quorvex/journal.h"
#include "quorvex/journal_source.h"

namespace quorvex {

namespace {

bool passes(const JournalRow& row, const JournalFilter& filter) {
    if (row.kind == JournalRowKind::Checkpoint) return false;
    if (filter.run && !journalRunMatches(row.run, *filter.run)) return false;
    if (filter.serial && row.serial != *filter.serial) return false;
    if (filter.mac && MacAddress::parse(row.mac) != filter.mac) return false;
    if (filter.since) {
        const std::optional<std::int64_t> time = parseJournalTime(row.time);
        if (!time || *time < *filter.since) return false;
    }
    return true;
}

// (run, MAC, serial, new address): the fields no later step of an entry changes. Into a buffer
// that keeps its room from one row to the next.
void entryKey(const JournalRow& row, std::string& key) {
    key.clear();
    for (const std::string* part : {&row.run, &row.mac, &row.serial, &row.newAddress}) {
        key += *part;
        key += '\x1F';
    }
}

void mergeStep(JournalRow& kept, const JournalRow& row) {
    kept.outcome = row.outcome;
    kept.detail = row.detail;
    if (!row.mask.empty()) kept.mask = row.mask;
    if (!row.gateway.empty()) kept.gateway = row.gateway;
    if (kept.oldAddress.empty()) kept.oldAddress = row.oldAddress;
}

}  // namespace

JournalEntryStream::JournalEntryStream(JournalFilter filter, std::size_t window,
                                       std::function<void(JournalRow&&)> emit)
    : m_filter(std::move(filter)), m_window(window), m_emit(std::move(emit)) {}

void JournalEntryStream::add(const JournalRow& row) {
    if (!passes(row, m_filter)) return;
    entryKey(row, m_key);
    if (const auto at = m_numbers.find(m_key); at != m_numbers.end()) {
        mergeStep(m_open[static_cast<std::size_t>(at->second - m_firstNumber)], row);
        return;
    }
    m_numbers.emplace(m_key, m_firstNumber + m_open.size());
    m_open.push_back(row);
    if (m_open.size() > m_window) leave();
}

void JournalEntryStream::leave() {
    entryKey(m_open.front(), m_key);
    m_numbers.erase(m_key);
    JournalRow entry = std::move(m_open.front());
    m_open.pop_front();
    ++m_firstNumber;
    m_emit(std::move(entry));
}

void JournalEntryStream::finish() {
    while (!m_open.empty())
        leave();
}

std::vector<JournalRow> journalEntries(const std::vector<JournalRow>& rows, const JournalFilter& filter) {
    // Rows that stay in memory: keys are views of them, and nothing is copied but the entries.
    std::vector<JournalRow> entries;
    std::map<std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>, std::size_t>
        index;
    for (const JournalRow& row : rows) {
        if (!passes(row, filter)) continue;
        const auto key = std::tuple{std::string_view(row.run), std::string_view(row.mac),
                                    std::string_view(row.serial), std::string_view(row.newAddress)};
        const auto [at, isNew] = index.emplace(key, entries.size());
        if (isNew)
            entries.push_back(row);
        else
            mergeStep(entries[at->second], row);
    }
    return entries;
}

}  // namespace quorvex
