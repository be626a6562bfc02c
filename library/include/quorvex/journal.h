// The site's record of every address change: one CSV row per target and step, appended by every
// face (command line, desktop programs) to one file that they share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"

namespace quorvex {

/// What became of one target. `Sent` is written before its first request leaves the PC; one of
/// the others follows once the command knows.
enum class JournalOutcome { Sent, Confirmed, RepliedNotConfirmed, NoAnswer, Refused, NotSent };

/// "sent", "confirmed", "replied but not confirmed", "no answer", "refused", "not sent".
QUORVEX_CORE_API std::string_view journalOutcomeText(JournalOutcome outcome);
QUORVEX_CORE_API std::optional<JournalOutcome> parseJournalOutcome(std::string_view text);

/// One row. Texts as the face had them; addresses in dotted form, empty where not known.
struct JournalRow {
    std::string time;     ///< ISO 8601 with the UTC offset, e.g. 2026-12-17T14:10:43+08:00
    std::string run;      ///< shared by the rows of one command
    std::string face;     ///< "cli", "desktop"
    std::string command;  ///< "assign", "batch", "onekey", "undo", "manual", ...
    std::string adapter;  ///< the PC's adapter
    std::string local;    ///< the PC's address/prefix on it, e.g. 203.0.113.10/24
    std::string serial;
    std::string mac;
    std::string oldAddress;
    std::string newAddress;
    std::string mask;
    std::string gateway;
    JournalOutcome outcome = JournalOutcome::Sent;
    std::string detail;  ///< the printer's reply or the reason

    friend bool operator==(const JournalRow&, const JournalRow&) = default;
};

/// The header line's field names, in the order of JournalRow.
QUORVEX_CORE_API std::string_view journalHeader();

/// One row as its CSV line, LF-terminated. Every value is made safe first: bytes that are not
/// UTF-8 and control characters become \xNN (so a row is always one line), a value that a
/// spreadsheet would run as a formula gets a leading apostrophe, and fields are quoted where
/// RFC 4180 asks for it.
QUORVEX_CORE_API std::string journalLine(const JournalRow& row);
/// One line (without its line break) back as a row; none for a header, a torn or foreign line.
QUORVEX_CORE_API std::optional<JournalRow> parseJournalLine(std::string_view line);

/// The PC's side as a row names it: "203.0.113.10/24" (a mask that is no prefix: address/mask).
QUORVEX_CORE_API std::string journalLocalText(const LocalInterface& local);
/// A path as UTF-8 text, for rows and messages.
QUORVEX_CORE_API std::string journalPathText(const std::filesystem::path& path);

/// The current time as the journal writes it (local time with its offset).
QUORVEX_CORE_API std::string journalTimeNow();
/// A journal time (or a date, taken as midnight UTC; a time without offset is UTC) as seconds
/// since 1970 UTC; none for anything else.
QUORVEX_CORE_API std::optional<std::int64_t> parseJournalTime(std::string_view text);
/// A new run id: the UTC time and a random part, e.g. 20261217T141043Z-3f9a2c.
QUORVEX_CORE_API std::string newJournalRun();

/// The journal's file: `given` if any, else $QUORVEX_JOURNAL, else the platform's place
/// ($XDG_STATE_HOME/quorvex/journal.csv or ~/.local/state/quorvex/; %LOCALAPPDATA%\Quorvex\).
/// Empty when no place can be found (no home folder).
QUORVEX_CORE_API std::filesystem::path journalPath(const std::optional<std::filesystem::path>& given = {});
/// Where a full journal moves: journal.csv -> journal.1.csv.
QUORVEX_CORE_API std::filesystem::path rotatedJournalPath(const std::filesystem::path& path);

/// A file past this size moves to rotatedJournalPath (replacing the older one) before an append.
inline constexpr std::uintmax_t kJournalRotateBytes = 10 * 1024 * 1024;
/// Free space an open wants on the journal's disk: a full disk is found before anything is sent.
inline constexpr std::uintmax_t kJournalMinFreeBytes = 64 * 1024;

/// Appends rows to a journal that other processes may append to at the same moment: each append
/// takes the file's lock, writes whole lines in one write and flushes them to the disk before it
/// returns. A torn last line (a write cut off by power loss) is ended first, so that it stays one
/// skipped line and the next row starts on a line of its own.
class QUORVEX_CORE_API JournalWriter {
  public:
    explicit JournalWriter(std::filesystem::path path, std::uintmax_t rotateBytes = kJournalRotateBytes);

    /// Makes the folder and the file (with its header) and checks that it can be written and its
    /// disk has room: a command calls it before it sends anything.
    std::error_code open();
    std::error_code append(const JournalRow& row);
    std::error_code append(const std::vector<JournalRow>& rows);
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::error_code appendText(std::string_view lines);
    std::filesystem::path m_path;
    std::uintmax_t m_rotateBytes;
};

struct JournalReadResult {
    std::vector<JournalRow> rows;  ///< the rotated file's first, each file's in order
    std::size_t skipped = 0;       ///< lines that are not rows (torn or foreign), headers aside
    std::error_code error;         ///< reading the main file failed (a missing file is no error)
};

/// Which rows a reader wants; an empty part lets every row through.
struct JournalFilter {
    std::optional<MacAddress> mac;
    std::optional<std::string> serial;
    std::optional<std::int64_t> since;  ///< seconds since 1970 UTC
    std::optional<std::string> run;
};

/// The rows that pass `filter`, one entry a target and run, oldest first: the row of its first
/// step with the outcome and detail of its last (a "sent" entry with nothing after it is a move
/// whose end the journal never learnt). Every face shows the journal through this.
QUORVEX_CORE_API std::vector<JournalRow> journalEntries(const std::vector<JournalRow>& rows,
                                                        const JournalFilter& filter = {});

/// Every row of the journal at `path` and of its rotated predecessor, oldest first.
QUORVEX_CORE_API JournalReadResult readJournal(const std::filesystem::path& path);
/// The rows of one text (a file's bytes), appended to `into`.
QUORVEX_CORE_API void parseJournalText(std::string_view text, JournalReadResult& into);

}  // namespace quorvex
