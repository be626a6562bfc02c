#include "core/JournalList.h"

#include "quorvex/journal_source.h"
#include "quorvex/shown_text.h"

namespace qvx::core {

const char* journalOutcomeWords(quorvex::JournalOutcome outcome) {
    using quorvex::JournalOutcome;
    switch (outcome) {
        case JournalOutcome::Sent:
            return "已发送，结果未记录";
        case JournalOutcome::Confirmed:
            return "已确认";
        case JournalOutcome::RepliedNotConfirmed:
            return "已回复，未确认";
        case JournalOutcome::NoAnswer:
            return "无回复";
        case JournalOutcome::Refused:
            return "已拒绝（未发送）";
        case JournalOutcome::Seen:
            return "在别处发现，保留结束";
        case JournalOutcome::Released:
            return "已释放保留";
        case JournalOutcome::NotSent:
            break;
    }
    return "未发送";
}

std::string journalSourceWords(const quorvex::JournalRow& row) {
    using quorvex::JournalSource;
    const std::string command = quorvex::journalCommandWord(row);
    switch (quorvex::journalSource(row)) {
        case JournalSource::DesktopBatch:
            return "桌面批量";
        case JournalSource::DesktopOneKey:
            return "一键配网";
        case JournalSource::DesktopManual:
            return "手动输入";
        case JournalSource::Undo:
            return "撤销";
        case JournalSource::Desktop:
            if (command == "search") return "桌面搜索";
            if (command == "release") return "桌面释放保留";
            return "桌面 " + command;
        case JournalSource::Command:
            break;
    }
    return (row.face == "cli" ? "命令行 " : "") + (command.empty() ? std::string("?") : command);
}

std::vector<std::string> journalListCells(const JournalListRow& row, bool storedTime) {
    return {storedTime ? row.time : row.localTime,
            row.source,
            row.serial,
            row.mac,
            row.oldAddress,
            row.newAddress,
            row.outcome,
            row.run};
}

std::vector<JournalListRow> journalListRows(const std::vector<quorvex::JournalRow>& rows) {
    const std::vector<quorvex::JournalRow> entries = quorvex::journalEntries(rows);
    std::vector<JournalListRow> list;
    list.reserve(entries.size());
    // The texts as the journal writes them now: a row of an older file may hold raw controls.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        list.push_back({entry->time, quorvex::journalTimeForPeople(entry->time),
                        quorvex::recordText(entry->serial), quorvex::recordText(entry->mac),
                        quorvex::recordText(entry->oldAddress), quorvex::recordText(entry->newAddress),
                        journalOutcomeWords(entry->outcome), journalSourceWords(*entry),
                        quorvex::journalShortRun(quorvex::recordText(entry->run))});
    return list;
}

namespace {

// The step rows of the newest kept files, oldest first, enough for `entries` entries (an entry
// whose steps straddle the oldest file read is among the oldest, past the bound).
quorvex::JournalReadResult newestRows(const std::filesystem::path& path, std::size_t entries) {
    quorvex::JournalReadResult read;
    const std::vector<std::filesystem::path> files = quorvex::journalFiles(path);
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        std::vector<quorvex::JournalRow> rows;
        quorvex::JournalFileReader reader(*file);
        quorvex::JournalRow row;
        while (reader.next(row))
            if (row.kind == quorvex::JournalRowKind::Step) rows.push_back(row);
        read.skipped += reader.skipped();
        // A kept file that cannot be read (a FIFO, a folder) is said too: the list would lack it.
        if (reader.error() && !read.error) {
            read.error = reader.error();
            read.errorFile = *file;
        }
        rows.insert(rows.end(), std::make_move_iterator(read.rows.begin()),
                    std::make_move_iterator(read.rows.end()));
        read.rows = std::move(rows);
        if (quorvex::journalEntries(read.rows).size() >= entries) break;
    }
    return read;
}

}  // namespace

JournalListing readJournalList() {
    JournalListing listing;
    const std::filesystem::path file = quorvex::journalPath();
    const quorvex::JournalReadResult read = newestRows(file, kJournalListEntries);
    if (read.error) {
        listing.problem = programText("无法读取操作记录：");
        listing.problem->push_back({quorvex::journalPathText(file) + ": " +
                                        quorvex::journalProblemText(file, read.errorFile, read.error),
                                    true});
    }
    listing.rows = journalListRows(read.rows);
    if (listing.rows.size() > kJournalListEntries) listing.rows.resize(kJournalListEntries);
    return listing;
}

}  // namespace qvx::core
