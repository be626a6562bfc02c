// One assignment at a time on this PC: every program that sends addresses (the command line's
// assign, batch and onekey, the desktop's sendings) takes this lock first and plans only then,
// so a second run sees what the first one changed instead of planning from stale data.
#pragma once

#include <chrono>
#include <memory>
#include <string>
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
    std::string place;    ///< where the lock lives: its file on Linux, the mutex's name on Windows
    std::string refusal;  ///< why that place is not taken as the lock (not a regular file, ...)
    int holder = 0;       ///< the process holding it when Busy, where the system tells; 0: unknown
    /// Releases the lock when the last copy goes. On Windows it is to go on the thread that took it
    /// (which would be given it again: the lock keeps other programs out, not that thread).
    std::shared_ptr<void> hold;

    bool held() const { return state == State::Held; }
};

/// Takes the machine-wide assignment lock, waiting up to `wait` for another program to release
/// it. Linux: flock on a regular file, one per network namespace, in a folder no other user can
/// write: /run/quorvex (made 0700 when missing) for root; for any other user a folder of its
/// own ($XDG_RUNTIME_DIR/quorvex, else /tmp/quorvex-UID, made 0700), so other users' runs are
/// not kept out and cannot keep it out either. A folder or file that is not the user's own, or not
/// a plain folder and regular file, is refused. Windows: the named mutex Global\quorvex-assign.
QUORVEX_CORE_API AssignmentLock lockAssignments(std::chrono::milliseconds wait = kAssignmentLockWait);
/// Why the lock was not had, in words naming its place and, when known, its holder:
/// "another assignment is running on this PC (process 4242 holds /run/quorvex/...)".
QUORVEX_CORE_API std::string assignmentLockText(const AssignmentLock& lock);

}  // namespace quorvex
