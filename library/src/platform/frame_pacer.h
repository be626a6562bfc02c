// The pace of one session's ARP frames: each send reserves the next slot, 1/rate after the slot
// before it, so that however many threads send, no stretch of time holds more than its share.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "quorvex/network.h"

namespace quorvex::platform {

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
    mutable std::mutex m_mutex;
    std::chrono::nanoseconds m_spacing{};
    std::optional<Clock::TimePoint> m_last;
};

}  // namespace quorvex::platform
