// The journal of one command that moves printers: opened before anything is sent, a "sent" row
// for each target just before its first request leaves (none leaves whose row is not written),
// and the outcome of each after.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/discovery.h"
#include "quorvex/journal.h"
#include "quorvex/local_side.h"

namespace quorvex::cli {

struct Console;
struct Target;
struct TargetResult;

/// What the command line says about the journal.
struct JournalChoice {
    std::string path;  ///< --journal; empty: $QUORVEX_JOURNAL or the platform's place
    bool off = false;  ///< --no-journal
    /// How long a write waits for the journal's lock that another process holds.
    std::chrono::milliseconds lockWait = kJournalLockWait;
    /// Whether Ctrl-C or SIGTERM was caught: a wait for the lock then ends at once.
    std::function<bool()> stopAsked;
};

/// The journal file the choice names (--journal, else $QUORVEX_JOURNAL, else the platform's).
std::filesystem::path journalFile(const JournalChoice& choice);
/// A path as UTF-8 text, for messages.
std::string pathText(const std::filesystem::path& path);

/// Standard error's line of a row that could not be written, before its CSV line.
inline constexpr std::string_view kUnwrittenRowPrefix = "quorvex-cli: not in the journal: ";

class RunJournal {
  public:
    RunJournal(const JournalChoice& choice, std::string command);

    /// Opens the journal, or says why it cannot be written (the file and the system's reason).
    /// Always none with --no-journal.
    std::optional<std::string> open();
    bool enabled() const { return m_writer.has_value(); }
    const std::string& run() const { return m_run; }
    const std::string& command() const { return m_command; }
    std::filesystem::path path() const;

    /// The PC's side the rows name.
    void setLocal(const LocalInterface& local) { m_local = local; }
    /// The printers the command knows (serial and old address come from here).
    void setKnown(const std::vector<PrinterInfo>& known) { m_known = known; }

    /// A command that moves printers more than once (watch): the results of its next moves are
    /// numbered from 0 again.
    void beginMoves() { m_sentRows.clear(); }
    /// The "sent" row of result `index` of the command, once however often it is sent: true when
    /// it is on the disk (now or before) or the command keeps no journal. False when it could not
    /// be written, and for every target after a failed write: nothing more may be sent.
    bool sent(std::size_t index, const TargetResult& result);
    /// The outcome row of every result.
    void outcomes(const std::vector<TargetResult>& results, const std::optional<std::string>& failure);
    /// A row for a target that is not sent: refused (with the reason) or left out.
    void notSent(const Target& target, JournalOutcome outcome, const std::string& reason);

    /// The first failed write, in words; none while every row was written.
    const std::optional<std::string>& failure() const { return m_failure; }
    /// A "sent" row could not be written: sending stopped there.
    bool stoppedSending() const { return m_stoppedSending; }
    /// Prints the warning of a failed write, then every row that could not be written (its CSV
    /// line, so that nothing of the record is lost); true when there was one.
    bool warnIfFailed(Console& console) const;

  private:
    JournalRow row(const Target& target, const std::string& macText) const;
    bool write(const JournalRow& row);
    /// Writes `row`, else keeps its line for standard error.
    void keep(const JournalRow& row);

    JournalChoice m_choice;
    std::string m_command;
    std::string m_run;
    std::optional<JournalWriter> m_writer;
    LocalInterface m_local;
    std::vector<PrinterInfo> m_known;
    std::vector<bool> m_sentRows;
    std::optional<std::string> m_failure;
    bool m_stoppedSending = false;
    std::vector<std::string> m_unwritten;  ///< the CSV lines of the rows that could not be written
};

}  // namespace quorvex::cli
