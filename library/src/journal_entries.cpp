// The journal as its readers see it: the rows a filter lets through, one entry a target and run,
// from rows in memory or from a stream of them in bounded memory.
#include <limits>

#include "quorvex/journal.h"

namespace quorvex {

namespace {

bool passes(const JournalRow& row, const JournalFilter& filter) {
    if (row.kind == JournalRowKind::Checkpoint) return false;
    if (filter.run && row.run != *filter.run) return false;
    if (filter.serial && row.serial != *filter.serial) return false;
    if (filter.mac && MacAddress::parse(row.mac) != filter.mac) return false;
    if (filter.since) {
        const std::optional<std::int64_t> time = parseJournalTime(row.time);
        if (!time || *time < *filter.since) return false;
    }
    return true;
}

// (run, MAC, serial, new address): the fields no later step of an entry changes.
std::string entryKey(const JournalRow& row) {
    std::string key;
    key.reserve(row.run.size() + row.mac.size() + row.serial.size() + row.newAddress.size() + 3);
    for (const std::string* part : {&row.run, &row.mac, &row.serial, &row.newAddress}) {
        key += *part;
        key += '\x1F';
    }
    return key;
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
    const auto [at, isNew] = m_numbers.try_emplace(entryKey(row), m_firstNumber + m_open.size());
    if (!isNew) {
        mergeStep(m_open[static_cast<std::size_t>(at->second - m_firstNumber)], row);
        return;
    }
    m_open.push_back(row);
    if (m_open.size() > m_window) leave();
}

void JournalEntryStream::leave() {
    m_numbers.erase(entryKey(m_open.front()));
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
    std::vector<JournalRow> entries;
    JournalEntryStream stream(filter, std::numeric_limits<std::size_t>::max(),
                              [&](JournalRow&& entry) { entries.push_back(std::move(entry)); });
    for (const JournalRow& row : rows)
        stream.add(row);
    stream.finish();
    return entries;
}

}  // namespace quorvex
