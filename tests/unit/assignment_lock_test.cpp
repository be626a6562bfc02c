// The machine-wide assignment lock on the running system: a second holder is refused while the
// first holds it, and the lock is had again once the first lets go.
#include "quorvex/assignment_lock.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using quorvex::AssignmentLock;

// Asked from another thread: a Windows mutex is had again by the thread that holds it.
AssignmentLock::State stateOfASecondAttempt() {
    return std::async(std::launch::async,
                      [] { return quorvex::lockAssignments(std::chrono::milliseconds(0)).state; })
        .get();
}

TEST(AssignmentLock, ASecondHolderIsBusyUntilTheFirstLetsGo) {
    // The full wait first: another run of these tests may hold it for a moment.
    AssignmentLock first = quorvex::lockAssignments();
    ASSERT_EQ(first.state, AssignmentLock::State::Held) << first.error.message();
    EXPECT_EQ(stateOfASecondAttempt(), AssignmentLock::State::Busy);

    AssignmentLock copy = first;
    first = {};
    EXPECT_EQ(stateOfASecondAttempt(), AssignmentLock::State::Busy) << "held while any copy is";
    copy = {};
    EXPECT_EQ(quorvex::lockAssignments().state, AssignmentLock::State::Held);
}

}  // namespace
