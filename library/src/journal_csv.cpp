// A journal row as a CSV line and back: every value made safe (one line, UTF-8, no formula),
// quoted where RFC 4180 asks for it, and the lines of a whole text read back as rows.
#include "quorvex/journal.h"

#include <algorithm>
#include <array>

#include "journal_lines.h"
#include "quorvex/shown_text.h"

namespace quorvex {

namespace {

constexpr std::string_view kHeader =
    "time,run,face,command,adapter,local,serial,mac,old_address,new_address,mask,gateway,outcome,detail";
constexpr std::size_t kFieldCount = 14;

// Texts that a spreadsheet runs as a formula when they start a cell.
constexpr std::string_view kFormulaStarts = "=+-@";

// The outcome column of a checkpoint's rows: no outcome that older programs know.
constexpr std::string_view kCheckpointText = "checkpoint";
constexpr std::string_view kCarriedPrefix = "checkpoint: ";

std::string outcomeField(const JournalRow& row) {
    switch (row.kind) {
        case JournalRowKind::Checkpoint:
            return std::string(kCheckpointText);
        case JournalRowKind::Carried:
            return std::string(kCarriedPrefix) + std::string(journalOutcomeText(row.outcome));
        case JournalRowKind::Step:
            break;
    }
    return std::string(journalOutcomeText(row.outcome));
}

bool parseOutcomeField(std::string_view text, JournalRow& row) {
    row.kind = JournalRowKind::Step;
    if (text == kCheckpointText) {
        row.kind = JournalRowKind::Checkpoint;
        row.outcome = JournalOutcome::Sent;
        return true;
    }
    if (text.starts_with(kCarriedPrefix)) {
        row.kind = JournalRowKind::Carried;
        text.remove_prefix(kCarriedPrefix.size());
    }
    const std::optional<JournalOutcome> outcome = parseJournalOutcome(text);
    if (outcome) row.outcome = *outcome;
    return outcome.has_value();
}

// A printer's text may be GBK or hold controls: the file stays UTF-8, every row one line, and
// no text steers the terminal or editor that shows it, in the escapes every output uses.
void appendField(std::string& line, std::string_view value) {
    line += csvField(recordText(value));
}

// The fields of one line, unquoted; false when its quoting is broken or the count is wrong. A
// field without quotes stays a view of the line; a quoted one is unquoted into `scratch`.
bool splitFields(std::string_view line, std::array<std::string_view, kFieldCount>& fields,
                 std::array<std::string, kFieldCount>& scratch) {
    std::size_t count = 0;
    std::size_t at = 0;
    for (;;) {
        if (count == kFieldCount) return false;
        const std::size_t index = count++;
        std::string_view& field = fields[index];
        if (at < line.size() && line[at] == '"') {
            std::string& unquoted = scratch[index];
            unquoted.clear();
            ++at;
            for (;;) {
                const std::size_t quote = line.find('"', at);
                if (quote == std::string_view::npos) return false;
                unquoted.append(line.substr(at, quote - at));
                at = quote + 1;
                if (at < line.size() && line[at] == '"') {
                    unquoted += '"';
                    ++at;
                    continue;
                }
                break;
            }
            if (at < line.size() && line[at] != ',') return false;
            field = unquoted;
        } else {
            const std::size_t comma = line.find(',', at);
            field = line.substr(at, comma == std::string_view::npos ? line.npos : comma - at);
            if (field.find('"') != std::string_view::npos) return false;
            at += field.size();
        }
        // The formula guard's apostrophe is the writer's, not the value's.
        if (field.size() > 1 && field[0] == '\'' && kFormulaStarts.find(field[1]) != std::string_view::npos)
            field.remove_prefix(1);
        if (at >= line.size()) break;
        ++at;  // the comma
        if (at == line.size()) {
            if (count == kFieldCount) return false;
            fields[count++] = {};
            break;
        }
    }
    return count == kFieldCount;
}

// Into a row the caller holds: the reader fills its vector's rows in place.
bool parseLineInto(std::string_view line, JournalRow& row) {
    if (line == kHeader) return false;
    std::array<std::string_view, kFieldCount> fields;
    std::array<std::string, kFieldCount> scratch;
    if (!splitFields(line, fields, scratch)) return false;
    if (!parseOutcomeField(fields[12], row) || !parseJournalTime(fields[0])) return false;
    std::string* const targets[kFieldCount] = {
        &row.time, &row.run,        &row.face,       &row.command, &row.adapter, &row.local, &row.serial,
        &row.mac,  &row.oldAddress, &row.newAddress, &row.mask,    &row.gateway, nullptr,    &row.detail};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        if (targets[i]) targets[i]->assign(fields[i]);
    return true;
}

}  // namespace

std::string_view journalHeader() {
    return kHeader;
}

std::string journalLine(const JournalRow& row) {
    std::string line;
    line.reserve(160);
    const std::string outcome = outcomeField(row);
    const std::string_view values[kFieldCount] = {
        row.time, row.run,        row.face,       row.command, row.adapter, row.local, row.serial,
        row.mac,  row.oldAddress, row.newAddress, row.mask,    row.gateway, outcome,   row.detail};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (i) line += ',';
        appendField(line, values[i]);
    }
    line += '\n';
    return line;
}

bool parseJournalLineInto(std::string_view line, JournalRow& row) {
    return parseLineInto(line, row);
}

std::optional<JournalRow> parseJournalLine(std::string_view line) {
    JournalRow row;
    if (!parseLineInto(line, row)) return std::nullopt;
    return row;
}

void parseJournalText(std::string_view text, JournalReadResult& into) {
    // Rows are moved at most once: a growing vector would move each of them several times.
    into.rows.reserve(into.rows.size() +
                      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            // No line break: the write that made it was cut off.
            ++into.skipped;
            return;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line == kHeader) continue;
        if (!parseLineInto(line, into.rows.emplace_back())) {
            into.rows.pop_back();
            ++into.skipped;
        }
    }
}

}  // namespace quorvex
