// The site's record of every address change: one CSV row per target and step, appended by every
// face (command line, desktop programs) to one file that they share.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"

namespace quorvex {

/// What became of one target. `Sent` is written before its first request leaves the PC; one of
/// the next five follows once the command knows. `Seen` and `Released` are no move: a discovery
/// found the printer away from the address the record kept for it, or the user released that
/// address (see reservations.h).
enum class JournalOutcome {
    Sent,
    Confirmed,
    RepliedNotConfirmed,
    NoAnswer,
    Refused,
    NotSent,
    Seen,
    Released
};

/// "sent", "confirmed", "replied but not confirmed", "no answer", "refused", "not sent", "seen",
/// "released".
QUORVEX_CORE_API std::string_view journalOutcomeText(JournalOutcome outcome);
QUORVEX_CORE_API std::optional<JournalOutcome> parseJournalOutcome(std::string_view text);
/// Whether the target was sent: any outcome of a move but refused and not sent.
QUORVEX_CORE_API bool journalOutcomeSent(JournalOutcome outcome);

/// What a row is. A new file after a rotation starts with a checkpoint: its mark, then copies of
/// the entries that later reading needs from the files before it, so that a command's start reads
/// the current file alone. Their outcome texts ("checkpoint", "checkpoint: confirmed") are no
/// outcome to older programs, which skip them as foreign lines.
enum class JournalRowKind {
    Step,        ///< a step of one target, as the face wrote it
    Checkpoint,  ///< the mark: its run is the latest run that sent anything before this file
    Carried,     ///< an entry of the files before, carried over (its outcome the entry's)
};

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
    JournalRowKind kind = JournalRowKind::Step;

    friend bool operator==(const JournalRow&, const JournalRow&) = default;
};

/// The header line's field names, in the order of JournalRow.
QUORVEX_CORE_API std::string_view journalHeader();

/// One row as its CSV line, LF-terminated. Every value is made safe first (recordText): bytes that
/// are not UTF-8 and control characters become \xNN (so a row is always one line), C1 controls and
/// the bidirectional and line-separating format characters \uNNNN, a value that a spreadsheet
/// would run as a formula gets a leading apostrophe, and fields are quoted where RFC 4180 asks for
/// it. So a row read from an older file that holds raw controls is written safe again.
QUORVEX_CORE_API std::string journalLine(const JournalRow& row);
/// One line (without its line break) back as a row; none for a header, a torn or foreign line.
QUORVEX_CORE_API std::optional<JournalRow> parseJournalLine(std::string_view line);

/// The PC's side as a row names it: "203.0.113.10/24" (a mask that is no prefix: address/mask).
QUORVEX_CORE_API std::string journalLocalText(const LocalInterface& local);
/// A path as UTF-8 text, for rows and messages.
QUORVEX_CORE_API std::string journalPathText(const std::filesystem::path& path);

/// The current time as the journal writes it (local time with its offset).
QUORVEX_CORE_API std::string journalTimeNow();
/// A journal time as people read it: the PC's local time, "2026-12-17 22:44:33". A text that is no
/// journal time is given back as it is. Tables and lists show this; CSV and JSON keep the stored text.
QUORVEX_CORE_API std::string journalTimeForPeople(std::string_view time);
/// A journal time (or a date, taken as midnight UTC; a time without offset is UTC) as seconds
/// since 1970 UTC; none for anything else.
QUORVEX_CORE_API std::optional<std::int64_t> parseJournalTime(std::string_view text);
/// A new run id: the UTC time and a random part, e.g. 20261217T141043Z-3f9a2c.
QUORVEX_CORE_API std::string newJournalRun();

/// The journal's file: `given` if any, else $QUORVEX_JOURNAL, else the platform's place
/// ($XDG_STATE_HOME/quorvex/journal.csv or ~/.local/state/quorvex/; %LOCALAPPDATA%\Quorvex\).
/// Empty when no place can be found (no home folder).
QUORVEX_CORE_API std::filesystem::path journalPath(const std::optional<std::filesystem::path>& given = {});
/// A kept file of the journal: journal.csv -> journal.1.csv (the oldest), journal.2.csv, ...
QUORVEX_CORE_API std::filesystem::path rotatedJournalPath(const std::filesystem::path& path,
                                                          std::uint64_t number = 1);
/// The journal's kept files, oldest first, then the current file when it is there. No file is
/// ever deleted: a rotation renames the full current file to the next free number.
QUORVEX_CORE_API std::vector<std::filesystem::path> journalFiles(const std::filesystem::path& path);

/// A file past this size moves aside to the next rotatedJournalPath before an append.
inline constexpr std::uintmax_t kJournalRotateBytes = 10 * 1024 * 1024;
/// Free space an open wants on the journal's disk: a full disk is found before anything is sent.
inline constexpr std::uintmax_t kJournalMinFreeBytes = 64 * 1024;

/// How long an append waits for the journal's lock while another process holds it, before it gives
/// up with JournalError::LockHeld.
inline constexpr std::chrono::milliseconds kJournalLockWait{5000};

/// The journal's own failures, beside the system's errors (std::error_code of journalErrorCategory).
enum class JournalError {
    NotRegularFile = 1,  ///< a FIFO, device or socket stands where a file of the journal belongs
    LockHeld,            ///< another process held the lock through the whole wait
    Stopped,             ///< a stop was asked while the append waited for the lock
    UnsafeFolder,        ///< the lock's folder can be written by other users (POSIX)
};
QUORVEX_CORE_API const std::error_category& journalErrorCategory();
QUORVEX_CORE_API std::error_code make_error_code(JournalError error);

/// A failure of the journal at `journal` in words, naming `file` (the journal itself, a kept file or
/// the lock), e.g. "the journal's lock /x/journal.csv.lock is held by another process; ...". A
/// system error of the journal itself is its message alone, as the caller names the journal.
QUORVEX_CORE_API std::string journalProblemText(const std::filesystem::path& journal,
                                                const std::filesystem::path& file, std::error_code error);

/// Appends rows to a journal that other processes may append to at the same moment: each append
/// takes the file's lock, writes whole lines in one write and flushes them to the disk before it
/// returns. The journal, its kept files and its lock must be regular files: anything else is
/// refused at once, so that no open can wait on a FIFO. The lock (journal.csv.lock, mode 0600)
/// lives beside the journal, in a folder nobody but its owner (or root) may write; a folder the
/// writer makes is made 0700. A torn last line (a write cut off by power loss) is ended first, so that it
/// stays one skipped line and the next row starts on a line of its own.
class QUORVEX_CORE_API JournalWriter {
  public:
    explicit JournalWriter(std::filesystem::path path, std::uintmax_t rotateBytes = kJournalRotateBytes);

    /// Makes the folder and the file (with its header) and checks that it can be written and its
    /// disk has room: a command calls it before it sends anything.
    std::error_code open();
    std::error_code append(const JournalRow& row);
    std::error_code append(const std::vector<JournalRow>& rows);
    const std::filesystem::path& path() const { return m_path; }
    /// How long an append waits for a lock that another process holds, and what tells the wait
    /// that a stop was asked (Ctrl-C): it then ends at once with JournalError::Stopped.
    void setLockWait(std::chrono::milliseconds wait, std::function<bool()> stopAsked = {});
    /// The failure that open() or append() returned, in words (journalProblemText): the file it
    /// concerns is the one that failed last.
    std::string problemText(std::error_code error) const;
    /// A seam for tests: called under the lock between a full file's rename and the new file's
    /// checkpoint (a writer that dies there must lose nothing).
    void setAfterRotationRename(std::function<void()> hook) { m_afterRename = std::move(hook); }

  private:
    std::error_code appendText(std::string_view lines);
    std::error_code rotate(std::string_view lines);
    std::error_code startWithCheckpoint(std::string_view lines);
    std::error_code failed(const std::filesystem::path& file, std::error_code error);
    std::filesystem::path m_path;
    std::uintmax_t m_rotateBytes;
    std::function<void()> m_afterRename;
    std::chrono::milliseconds m_lockWait = kJournalLockWait;
    std::function<bool()> m_stopAsked;
    std::filesystem::path m_failedFile;
};

/// Opens the journal at `path` and appends `rows` in one append: what a step that writes a few rows
/// outside a move does (a discovery's sightings, a release). None when written, else the failure in
/// words (JournalWriter::problemText); an empty path (no home folder) cannot be written.
QUORVEX_CORE_API std::optional<std::string> appendToJournal(const std::filesystem::path& path,
                                                            const std::vector<JournalRow>& rows);

struct JournalReadResult {
    std::vector<JournalRow> rows;     ///< the oldest file's first, each file's in order
    std::size_t skipped = 0;          ///< lines that are not rows (torn or foreign), headers aside
    std::error_code error;            ///< reading a file failed (a missing file is no error)
    std::filesystem::path errorFile;  ///< the file that `error` concerns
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
/// whose end the journal never learnt). Every face shows the journal through this; a checkpoint's
/// mark is no entry.
QUORVEX_CORE_API std::vector<JournalRow> journalEntries(const std::vector<JournalRow>& rows,
                                                        const JournalFilter& filter = {});

/// journalEntries over rows that come one at a time, in bounded memory: an entry leaves (to
/// `emit`, oldest first) once `window` newer entries follow it, and a later row of an entry that
/// has left starts an entry of its own. The steps of one move lie close together, so a window of
/// thousands gives journalEntries' answer.
class QUORVEX_CORE_API JournalEntryStream {
  public:
    JournalEntryStream(JournalFilter filter, std::size_t window, std::function<void(JournalRow&&)> emit);
    void add(const JournalRow& row);
    /// The entries still held leave.
    void finish();

  private:
    void leave();
    JournalFilter m_filter;
    std::size_t m_window;
    std::function<void(JournalRow&&)> m_emit;
    std::deque<JournalRow> m_open;
    std::uint64_t m_firstNumber = 0;  ///< the number of m_open's front
    std::unordered_map<std::string, std::uint64_t> m_numbers;
    std::string m_key;
};

/// The rows of one file, one at a time: the file is never held whole.
class QUORVEX_CORE_API JournalFileReader {
  public:
    /// A missing file reads as empty, without an error; a FIFO, device or folder is refused at
    /// once (error()), without waiting for a writer.
    explicit JournalFileReader(const std::filesystem::path& file);
    ~JournalFileReader();
    JournalFileReader(const JournalFileReader&) = delete;
    JournalFileReader& operator=(const JournalFileReader&) = delete;
    /// The next row (of any kind); false at the end.
    bool next(JournalRow& row);
    std::size_t skipped() const { return m_skipped; }
    std::error_code error() const { return m_error; }
    /// Where the line of the row last read starts in the file.
    std::uintmax_t lineStart() const { return m_lineStart; }
    const std::filesystem::path& file() const { return m_file; }
    /// Lines that `passOver` says the reader does not need are passed over before they are
    /// parsed (and not counted as skipped): a reader that wants few rows reads faster.
    void passOver(std::function<bool(std::string_view line)> passOver) { m_passOver = std::move(passOver); }

  private:
    struct Source;
    bool nextLine();
    std::function<bool(std::string_view)> m_passOver;
    std::filesystem::path m_file;
    std::unique_ptr<Source> m_source;
    std::string m_line;
    std::uintmax_t m_lineStart = 0;
    std::uintmax_t m_lineEnd = 0;
    std::size_t m_skipped = 0;
    std::error_code m_error;
};

/// The kept files that may hold rows `filter` lets through, oldest first: a file whose last row is
/// older than `since` is passed over, and with a `run` whose id tells its start, so are the files
/// before the newest one that starts before the run (each file's first and last rows are read,
/// newest first).
QUORVEX_CORE_API std::vector<std::filesystem::path> journalFilesFor(const std::filesystem::path& path,
                                                                    const JournalFilter& filter);
/// The start of a run from its id (20261217T141043Z-3f9a2c), in seconds since 1970 UTC.
QUORVEX_CORE_API std::optional<std::int64_t> journalRunStart(std::string_view run);

/// The checkpoint that a new file starts with, made from `file` (the newest kept file): its
/// mark, then the latest entry of each printer (by MAC), of each address, and of each address,
/// printer and command, in their order, with the carried rows of `file`'s own checkpoint. A file
/// that cannot be read sets `error` (when given).
QUORVEX_CORE_API std::vector<JournalRow> journalCheckpoint(const std::filesystem::path& file,
                                                           std::error_code* error = nullptr);

/// Every step row of every kept file, oldest first: the whole record in memory (commands read
/// through journalFilesFor and JournalFileReader instead). No checkpoint rows.
QUORVEX_CORE_API JournalReadResult readJournal(const std::filesystem::path& path);
/// The current file's rows, its checkpoint first: what a command's start needs of the journal.
/// A current file that lacks its checkpoint while kept files exist (a writer stopped during a
/// rotation, or an older program's file) gets it made from the newest kept file here.
QUORVEX_CORE_API JournalReadResult readCurrentJournal(const std::filesystem::path& path);
/// The run of the latest row that sent anything in `rows` (readCurrentJournal's), else the
/// checkpoint's; empty when there is none.
QUORVEX_CORE_API std::string latestSentRun(const std::vector<JournalRow>& rows);
/// The rows of one text (a file's bytes), appended to `into`.
QUORVEX_CORE_API void parseJournalText(std::string_view text, JournalReadResult& into);

}  // namespace quorvex

template <>
struct std::is_error_code_enum<quorvex::JournalError> : std::true_type {};
