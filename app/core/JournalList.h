// The journal of changes as the desktop program's 操作记录 list shows it: one row a printer and
// run (the core API's journalEntries), newest first (its CSV export is journalListCsv).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/Texts.h"
#include "quorvex/journal.h"

namespace qvx::core {

/// The list's columns: 时间, 来源 (what made the move), 序列号, MAC地址, 原IP地址, 新IP地址, 结果,
/// 运行 (the run's short id).
inline constexpr const char* kJournalHeadings[] = {"时间",     "来源",     "序列号", "MAC地址",
                                                   "原IP地址", "新IP地址", "结果",   "运行"};
inline constexpr std::size_t kJournalColumns = std::size(kJournalHeadings);

/// One row; the texts are the journal's (UTF-8), the outcome in the program's words.
struct JournalListRow {
    std::string time;       ///< as stored, ISO 8601 with its offset (the CSV export keeps it)
    std::string localTime;  ///< the PC's local time, as the list shows it: 2026-12-17 22:44:33
    std::string serial;
    std::string mac;
    std::string oldAddress;
    std::string newAddress;
    std::string outcome;
    std::string source;  ///< what made it: 桌面批量, 一键配网, 手动输入, 命令行 assign, 撤销, ...
    std::string run;  ///< the run's short id (3f9a2c)
};

/// The texts a row shows, in the order of kJournalHeadings (the CSV export's too, with the
/// stored time in place of the local one when `storedTime`).
std::vector<std::string> journalListCells(const JournalListRow& row, bool storedTime = false);

/// The list holds the newest entries up to this many: it reads the kept files newest first and
/// stops at the file that reaches it.
inline constexpr std::size_t kJournalListEntries = 10000;

struct JournalListing {
    std::vector<JournalListRow> rows;  ///< newest first
    std::optional<UserText> problem;   ///< why the journal could not be read
};

/// The outcome in the program's words ("已确认", "已发送，结果未记录", a refusal "已拒绝（未发送）", ...).
const char* journalOutcomeWords(quorvex::JournalOutcome outcome);
/// What made the row, in the program's words: 桌面批量, 一键配网, 手动输入, 撤销, "命令行 assign", ...
std::string journalSourceWords(const quorvex::JournalRow& row);
/// The rows of `rows` as the list shows them.
std::vector<JournalListRow> journalListRows(const std::vector<quorvex::JournalRow>& rows);
/// The journal ($QUORVEX_JOURNAL or the user's state folder) as the list shows it: its newest
/// kJournalListEntries entries.
JournalListing readJournalList();

}  // namespace qvx::core
