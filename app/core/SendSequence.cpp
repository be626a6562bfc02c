#include "core/SendSequence.h"

#include "core/SendJournal.h"

namespace qvx::core {

// From the probe on: what the rules let through is probed, asked about, sent and confirmed.
void sendChecked(PageUi& ui, PageServices& services, SendRun& run, const char* command, UserText trailer) {
    // Nothing is sent that the journal could not record.
    SendJournal journal(journalCommand(command));
    if (run.anyToSend()) {
        if (const std::optional<UserText> refusal = journal.open(services.localInterface())) {
            ui.refuse(*refusal);
            return;
        }
    }
    // a worker that cannot start leaves everything unsent: nothing goes out unprobed
    if (run.anyToSend() && !ui.behindPopup([&] { run.probe(services); })) return;
    if (const std::optional<UserText> question = run.uncheckedQuestion();
        question && !ui.askOkCancel(*question))
        run.leaveUnchecked();
    const bool ran = !run.anyToSend() || ui.behindPopup([&] {
        // Every target's "sent" row before the batch leaves; without them none of it leaves.
        if (!journal.sent(run)) {
            run.holdBack(kJournalNotRecorded);
            return;
        }
        if (run.send(services) >= 0) run.confirm(services);
    });
    journal.outcomes(run);
    if (!ran) return;
    UserText message;
    if (journal.sentRowsFailed()) {
        // Said first: nothing of the batch left the PC.
        append(message, *journal.failure());
        message.push_back({"\n", false});
    }
    if (run.sendResult() < 0 && command)
        message = programText(failureMessage(command, run.sendResult()) + "\n");
    append(message, run.report());
    if (run.results().empty()) message = programText(kNothingToSend);
    if (!isEmpty(trailer)) {
        message.push_back({"\n", false});
        append(message, trailer);
    }
    if (const std::optional<UserText> warning = journal.failure(); warning && !journal.sentRowsFailed()) {
        message.push_back({"\n", false});
        append(message, *warning);
    }
    ui.show(message);
}

// Held to the end of a sending, on the thread that took it; false (the user told) when not had.
bool lockedForSending(PageUi& ui, PageServices& services, quorvex::AssignmentLock& lock) {
    lock = services.lockAssignments();
    if (lock.held()) return true;
    ui.refuse(programText(lock.state == quorvex::AssignmentLock::State::Busy ? kAssignmentBusy
                                                                             : kAssignmentLockFailed));
    return false;
}

void runSend(PageUi& ui, PageServices& services, SendRun& run, const char* command) {
    quorvex::AssignmentLock lock;
    if (!lockedForSending(ui, services, lock)) return;
    run.check(services);
    sendChecked(ui, services, run, command, {});
}

}  // namespace qvx::core
