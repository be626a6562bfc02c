// The steps that several commands take: the machine-wide assignment lock, the discovery they start
// from, the journal's start and end, the moment before the first request, the journal's rows read.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apply.h"
#include "context.h"
#include "quorvex/assignment_lock.h"
#include "quorvex/discovery.h"
#include "quorvex/journal.h"

namespace quorvex::cli {

/// The machine-wide assignment lock, taken before anything is planned and held to the end;
/// without it the refusal is said and nothing is sent.
std::optional<std::string> takeAssignmentLock(Context& context, AssignmentLock& lock);

/// One discovery from the PC's side, with what its reading skipped said; none when it failed (said).
std::optional<DiscoveryResult> discoverOrReport(Context& context);

struct NotSent {
    ExitCode code;
    std::string message;
};
/// Just before the first request: from here on a signal stops the command only after the report.
/// Nullopt when sending may begin; else why not (said, nothing sent): standard output cannot be
/// written (the report would be lost), or a signal came already.
std::optional<NotSent> readyToSend(Context& context);

/// Opens the journal of a command that is to send; nothing is sent when it cannot be written.
std::optional<ExitCode> startJournal(Context& context, RunJournal& journal, bool asJson);
/// A journal that failed while the printers were moved: the moves stand, the warning (with the
/// rows that could not be written) and the exit status 8 say that their record is incomplete.
ExitCode finishJournal(Context& context, ExitCode code);
/// The rows of a plan that a target in use stops whole: that target refused, the others not sent.
void journalConflicts(Context& context, const std::vector<Target>& targets, const ConflictCheck& check);

/// Whether the journal can be read, else the reason (printed): no place for it, or its current
/// file cannot be opened.
bool journalReadable(Context& context, const std::filesystem::path& file);
/// The step rows of the kept files that `span` may want (its since and run), oldest first, each to
/// `each` as it is read; then what the reading skipped is said. False when the journal cannot be
/// read (said, no row given).
bool readJournalRows(Context& context, const std::filesystem::path& file, const JournalFilter& span,
                     const std::function<void(const JournalRow&)>& each);

}  // namespace quorvex::cli
