// The steps that several commands take: the machine-wide assignment lock, the discovery they start
// from, the journal's start and end, the moment before the first request, the journal's rows read.
#pragma once

#include <filesystem>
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
/// A journal that failed while the printers were moved: the moves stand, the warning and the
/// exit status say that their record is incomplete.
ExitCode finishJournal(Context& context, ExitCode code);
/// The rows of a plan that a target in use stops whole: that target refused, the others not sent.
void journalConflicts(Context& context, const std::vector<Target>& targets, const ConflictCheck& check);

/// The journal's rows, or the reason they cannot be read (printed).
std::optional<JournalReadResult> readJournalOrReport(Context& context, const std::filesystem::path& file);

}  // namespace quorvex::cli
