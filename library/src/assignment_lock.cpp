#include "quorvex/assignment_lock.h"

#include "platform/native.h"

namespace quorvex {

AssignmentLock lockAssignments(std::chrono::milliseconds wait) {
    AssignmentLock lock;
    platform::MachineLockReport report;
    lock.hold = platform::lockMachineWide("quorvex-assign", wait, report);
    lock.state = lock.hold ? AssignmentLock::State::Held
                           : (report.busy ? AssignmentLock::State::Busy : AssignmentLock::State::Failed);
    lock.error = report.error;
    lock.place = std::move(report.place);
    lock.refusal = std::move(report.refusal);
    lock.holder = report.holder;
    return lock;
}

std::string assignmentLockText(const AssignmentLock& lock) {
    if (lock.state == AssignmentLock::State::Busy) {
        std::string text(kAssignmentLockBusy);
        if (lock.holder != 0)
            text += " (process " + std::to_string(lock.holder) + " holds " + lock.place + ")";
        else if (!lock.place.empty())
            text += " (it holds " + lock.place + ")";
        return text;
    }
    std::string text = "could not take the machine-wide assignment lock";
    if (!lock.place.empty()) text += " " + lock.place;
    if (!lock.refusal.empty()) return text + ": " + lock.refusal;
    if (lock.error) text += ": " + lock.error.message();
    return text;
}

}  // namespace quorvex
