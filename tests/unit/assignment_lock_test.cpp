// The machine-wide assignment lock on the running system: a second holder is refused while the
// first holds it, and the lock is had again once the first lets go.
#include "quorvex/assignment_lock.h"

#include <gtest/gtest.h>

namespace {

using quorvex::AssignmentLock;

TEST(AssignmentLock, ASecondHolderIsBusyUntilTheFirstLetsGo) {
    // The full wait first: another run of these tests may hold it for a moment.
    AssignmentLock first = quorvex::lockAssignments();
    ASSERT_EQ(first.state, AssignmentLock::State::Held) << first.error.message();
    const AssignmentLock second = quorvex::lockAssignments(std::chrono::milliseconds(0));
    EXPECT_EQ(second.state, AssignmentLock::State::Busy);
    EXPECT_FALSE(second.hold);

    AssignmentLock copy = first;
    first = {};
    EXPECT_EQ(quorvex::lockAssignments(std::chrono::milliseconds(0)).state, AssignmentLock::State::Busy)
        << "held while any copy is";
    copy = {};
    EXPECT_EQ(quorvex::lockAssignments().state, AssignmentLock::State::Held);
}

}  // namespace
