#include "core/JournalList.h"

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
            return "已拒绝";
        case JournalOutcome::NotSent:
            break;
    }
    return "未发送";
}

std::vector<JournalListRow> journalListRows(const std::vector<quorvex::JournalRow>& rows) {
    const std::vector<quorvex::JournalRow> entries = quorvex::journalEntries(rows);
    std::vector<JournalListRow> list;
    list.reserve(entries.size());
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        list.push_back({entry->time, entry->serial, entry->mac, entry->oldAddress, entry->newAddress,
                        journalOutcomeWords(entry->outcome)});
    return list;
}

JournalListing readJournalList() {
    JournalListing listing;
    const std::filesystem::path file = quorvex::journalPath();
    const quorvex::JournalReadResult read = quorvex::readJournal(file);
    if (read.error) {
        const std::u8string path = file.u8string();
        listing.problem = programText("无法读取操作记录：");
        listing.problem->push_back(
            {std::string(path.begin(), path.end()) + ": " + read.error.message(), true});
    }
    listing.rows = journalListRows(read.rows);
    return listing;
}

}  // namespace qvx::core
