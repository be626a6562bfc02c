// The checkpoint a new journal file starts with: what later reading needs of the files before it,
// so that a command's start reads the current file alone.
#include <limits>
#include <map>
#include <set>

#include "quorvex/journal.h"

namespace quorvex {

namespace {

// A printer by its MAC as the rows name it, the same however it was written.
std::string printerKey(const std::string& mac) {
    const std::optional<MacAddress> parsed = MacAddress::parse(mac);
    return parsed ? parsed->toString() : mac;
}

// The entries kept: the latest of each printer, of each address, and of each address, printer and
// command (the watch's given addresses are read from those, with their outcomes), and each
// printer's latest entry that makes or ends its reservation.
std::set<std::size_t> latestEntries(const std::vector<JournalRow>& entries) {
    std::map<std::string, std::size_t> latest;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const JournalRow& entry = entries[i];
        const std::string printer = printerKey(entry.mac);
        if (!printer.empty()) latest["m\x1F" + printer] = i;
        if (!printer.empty() && (journalOutcomeSent(entry.outcome) || entry.outcome == JournalOutcome::Seen ||
                                 entry.outcome == JournalOutcome::Released))
            latest["r\x1F" + printer] = i;
        if (!entry.newAddress.empty()) latest["a\x1F" + entry.newAddress] = i;
        if (!printer.empty() || !entry.newAddress.empty())
            latest["c\x1F" + entry.newAddress + "\x1F" + printer + "\x1F" + entry.command] = i;
    }
    std::set<std::size_t> kept;
    for (const auto& [key, index] : latest)
        kept.insert(index);
    return kept;
}

}  // namespace

std::vector<JournalRow> journalCheckpoint(const std::filesystem::path& file, std::error_code* error) {
    std::vector<JournalRow> entries;
    JournalEntryStream stream({}, std::numeric_limits<std::size_t>::max(),
                              [&](JournalRow&& entry) { entries.push_back(std::move(entry)); });
    std::string sentRun;
    std::string earlierSentRun;
    JournalFileReader reader(file);
    JournalRow row;
    while (reader.next(row)) {
        if (row.kind == JournalRowKind::Checkpoint) {
            earlierSentRun = row.run;
            continue;
        }
        if (row.kind == JournalRowKind::Step && row.outcome == JournalOutcome::Sent) sentRun = row.run;
        stream.add(row);
    }
    stream.finish();
    if (error) *error = reader.error();

    JournalRow mark;
    mark.time = journalTimeNow();
    mark.run = sentRun.empty() ? earlierSentRun : sentRun;
    mark.kind = JournalRowKind::Checkpoint;
    mark.detail = "what later reading needs of " + journalPathText(file.filename());
    std::vector<JournalRow> checkpoint{mark};
    for (const std::size_t index : latestEntries(entries)) {
        checkpoint.push_back(std::move(entries[index]));
        checkpoint.back().kind = JournalRowKind::Carried;
    }
    return checkpoint;
}

}  // namespace quorvex
