// One assignment at a time on this PC: every program that sends addresses (the command line's
// assign, batch and onekey, the desktop's sendings) takes this lock first and plans only then,
// so a second run sees what the first one changed instead of planning from stale data.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>
#include <system_error>

#include "quorvex/export.h"

namespace quorvex {

/// How long a second assignment waits for the first to end before it refuses.
inline constexpr std::chrono::milliseconds kAssignmentLockWait{2000};
/// The refusal, in the command line's words.
inline constexpr std::string_view kAssignmentLockBusy = "another assignment is running on this PC";

struct AssignmentLock {
    enum class State {
        Held,    ///< this program may assign until the lock goes
        Busy,    ///< another program held it for the whole wait
        Failed,  ///< the lock could not be taken at all (`error` says why)
    };
    State state = State::Failed;
    std::error_code error;
    /// Releases the lock when the last copy goes. On Windows it is to go on the thread that took it
    /// (which would be given it again: the lock keeps other programs out, not that thread).
    std::shared_ptr<void> hold;

    bool held() const { return state == State::Held; }
};

/// Takes the machine-wide assignment lock, waiting up to `wait` for another program to release
/// it. Linux: flock on a regular file in /run/lock (else /tmp), one per network namespace, which
/// every user can open and none can redirect; Windows: the named mutex Global\quorvex-assign.
QUORVEX_CORE_API AssignmentLock lockAssignments(std::chrono::milliseconds wait = kAssignmentLockWait);

}  // namespace quorvex
