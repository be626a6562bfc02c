// The machine-wide assignment lock on the running system: a second holder is refused while the
// first holds it, and the lock is had again once the first lets go.
#include "quorvex/assignment_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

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

TEST(AssignmentLock, ARefusalNamesThePlaceAndTheHolder) {
    struct Case {
        AssignmentLock lock;
        std::string text;
    };
    const auto lock = [](AssignmentLock::State state, std::string place, std::string refusal, int holder) {
        AssignmentLock made;
        made.state = state;
        made.place = std::move(place);
        made.refusal = std::move(refusal);
        made.holder = holder;
        return made;
    };
    const Case cases[] = {
        {lock(AssignmentLock::State::Busy, "/run/quorvex/q.lock", "", 4242),
         "another assignment is running on this PC (process 4242 holds /run/quorvex/q.lock)"},
        {lock(AssignmentLock::State::Busy, "/run/quorvex/q.lock", "", 0),
         "another assignment is running on this PC (it holds /run/quorvex/q.lock)"},
        {lock(AssignmentLock::State::Busy, "", "", 0), "another assignment is running on this PC"},
        {lock(AssignmentLock::State::Failed, "/run/quorvex/q.lock", "is not a regular file", 0),
         "could not take the machine-wide assignment lock /run/quorvex/q.lock: is not a regular file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorvex::assignmentLockText(c.lock), c.text);
}

}  // namespace
