// The pace of one session's ARP frames: each send reserves the next slot, 1/rate after the slot
// before it, so that however many threads send, no stretch of time holds more than its share.
// A sleep of the system wakes late by a few hundred microseconds under load, which at 1,500
// frames a second would cost a third of the rate; so the pacer learns how late its sleeps wake,
// sleeps that much less, and yields for the rest of the way to the slot.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "quorvex/network.h"

namespace quorvex::platform {

/// The time between two frames paced at `framesPerSecond` (below 1: 1), with 2 % spare: a frame
/// that leaves up to 2 ms after its slot (a thread preempted between its slot and its send)
/// cannot bring the frames of any 100 ms above their share.
std::chrono::nanoseconds paceSpacing(int framesPerSecond);

class FramePacer {
  public:
    FramePacer(Clock& clock, int framesPerSecond);

    /// Frames a second from now on (below 1: 1).
    void setRate(int framesPerSecond);
    /// Blocks until this frame's slot has come; call it right before each send.
    void awaitSlot();
    /// The slot of the next frame, taken: now when the line has been idle for a slot or more,
    /// else one spacing after the slot taken before.
    Clock::TimePoint reserve();
    std::chrono::nanoseconds spacing() const;

  private:
    Clock& m_clock;
    /// How early to wake before a slot: the recent lateness of this pacer's sleeps.
    std::atomic<std::int64_t> m_wakeLeadNs{0};
    mutable std::mutex m_mutex;
    std::chrono::nanoseconds m_spacing{};
    std::optional<Clock::TimePoint> m_last;
};

}  // namespace quorvex::platform
