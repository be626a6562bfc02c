#include "steps.h"

#include <algorithm>

#include "output.h"

namespace quorvex::cli {

using nlohmann::json;

std::optional<std::string> takeAssignmentLock(Context& context, AssignmentLock& lock) {
    lock = context.core.lockAssignments();
    if (lock.held()) return std::nullopt;
    const std::string text = assignmentLockText(lock);
    printError(context.console, text + ": nothing sent");
    return text;
}

std::optional<DiscoveryResult> discoverOrReport(Context& context) {
    DiscoveryOptions options;
    options.local = context.local;
    DiscoveryResult found = context.core.discover(options);
    if (found.status == Status::Ok) {
        warnAboutListening(context.console, found.listening, "printers");
        warnAboutOtherSources(context.console, found);
        return found;
    }
    printError(context.console,
               failureText(Operation::Discovery, found.status, found.systemError, context.local));
    return std::nullopt;
}

std::optional<NotSent> readyToSend(Context& context) {
    if (!outputWritten(context.console)) {
        printError(context.console, "nothing sent");
        return NotSent{ExitCode::OutputFailed, "standard output cannot be written"};
    }
    if (context.console.stop) context.console.stop->arm();
    if (const int signal = caughtSignal(context.console)) {
        printError(context.console, "interrupted: nothing sent");
        return NotSent{signalExit(signal), "interrupted by " + signalName(signal)};
    }
    return std::nullopt;
}

std::optional<ExitCode> startJournal(Context& context, RunJournal& journal, bool asJson) {
    if (const std::optional<std::string> problem = journal.open()) {
        printError(context.console, *problem + ": nothing sent");
        if (asJson)
            context.console.out << jsonText(
                {{"sent", false}, {"errors", json::array({{{"message", *problem}}})}, {"more_errors", 0}});
        return ExitCode::JournalFailure;
    }
    context.run = journal.enabled() ? &journal : nullptr;
    return std::nullopt;
}

ExitCode finishJournal(Context& context, ExitCode code) {
    if (!context.run || !context.run->warnIfFailed(context.console)) return code;
    // Printers left unsent for want of their row: that is the command's end, whatever else came
    // after, but for a signal (its code says the report was cut short).
    if (context.run->stoppedSending() && static_cast<int>(code) < 128) return ExitCode::JournalFailure;
    return code == ExitCode::Ok || code == ExitCode::NotConfirmed ? ExitCode::JournalFailure : code;
}

void journalConflicts(Context& context, const std::vector<Target>& targets, const ConflictCheck& check) {
    for (std::size_t i = 0; context.run && i < targets.size(); ++i) {
        const auto at = std::find(check.conflicting.begin(), check.conflicting.end(), i);
        if (at != check.conflicting.end())
            context.run->notSent(
                targets[i], JournalOutcome::Refused,
                check.conflicts[static_cast<std::size_t>(at - check.conflicting.begin())].message);
        else
            context.run->notSent(targets[i], JournalOutcome::NotSent,
                                 "another target's address is in use: nothing sent");
    }
}

bool journalReadable(Context& context, const std::filesystem::path& file) {
    if (file.empty()) {
        printError(context.console, "no journal: no home folder to keep it in (--journal PATH names one)");
        return false;
    }
    if (const std::error_code error = JournalFileReader(file).error()) {
        printError(context.console, "cannot read the journal " + pathText(file) + ": " +
                                        journalProblemText(file, file, error));
        return false;
    }
    return true;
}

bool readJournalRows(Context& context, const std::filesystem::path& file, const JournalFilter& span,
                     const std::function<void(const JournalRow&)>& each) {
    if (!journalReadable(context, file)) return false;
    const std::vector<std::filesystem::path> files = journalFilesFor(file, span);
    // Each file opens before any row is given: a kept file that cannot be read (a FIFO, a folder)
    // would leave a hole no one sees.
    for (const std::filesystem::path& kept : files)
        if (const std::error_code error = JournalFileReader(kept).error()) {
            printError(context.console, "cannot read the journal " + pathText(file) + ": " +
                                            journalProblemText(file, kept, error));
            return false;
        }
    std::size_t skipped = 0;
    for (const std::filesystem::path& kept : files) {
        JournalFileReader reader(kept);
        JournalRow row;
        while (reader.next(row))
            if (row.kind == JournalRowKind::Step) each(row);
        skipped += reader.skipped();
    }
    if (skipped > 0)
        printNote(context.console, std::to_string(skipped) + " line" + (skipped == 1 ? "" : "s") + " of " +
                                       pathText(file) + " are no rows (cut off or foreign): skipped");
    return true;
}

}  // namespace quorvex::cli
