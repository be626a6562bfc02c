#include "quorvex/assignment_lock.h"

#include "platform/native.h"

namespace quorvex {

AssignmentLock lockAssignments(std::chrono::milliseconds wait) {
    AssignmentLock lock;
    bool busy = false;
    lock.hold = platform::lockMachineWide("quorvex-assign", wait, busy, lock.error);
    lock.state = lock.hold ? AssignmentLock::State::Held
                           : (busy ? AssignmentLock::State::Busy : AssignmentLock::State::Failed);
    return lock;
}

}  // namespace quorvex
