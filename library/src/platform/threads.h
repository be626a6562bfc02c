// Operating-system threads for the probes: start a routine with one pointer at once, wait for
// a group of them. Starting can fail; callers decide what an unstarted routine means.
#pragma once

#include <memory>
#include <span>

namespace quorvex::platform {

using ThreadRoutine = unsigned (*)(void* parameter);

class Thread {
  public:
    virtual ~Thread() = default;
    /// Returns when the routine has ended; called once.
    virtual void join() = 0;
};

class ThreadService {
  public:
    virtual ~ThreadService() = default;
    /// Runs `routine(parameter)` on a new thread with the default stack; null when none started.
    virtual std::unique_ptr<Thread> start(ThreadRoutine routine, void* parameter) = 0;
};

/// Starts a thread of the running system (what systemServices().threads does).
std::unique_ptr<Thread> startSystemThread(ThreadRoutine routine, void* parameter);

/// Returns when every started thread of the group has ended; null entries (threads that never
/// started) are passed over.
void waitForAll(std::span<const std::unique_ptr<Thread>> group);

}  // namespace quorvex::platform
