#include "platform/frame_pacer.h"

#include <algorithm>

namespace quorvex::platform {

FramePacer::FramePacer(Clock& clock, int framesPerSecond) : m_clock(clock) {
    setRate(framesPerSecond);
}

void FramePacer::setRate(int framesPerSecond) {
    const std::int64_t rate = std::max(1, framesPerSecond);
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Rounded up, so that the rate is never exceeded however long the run.
    m_spacing = std::chrono::nanoseconds((1'000'000'000 + rate - 1) / rate);
}

std::chrono::nanoseconds FramePacer::spacing() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_spacing;
}

Clock::TimePoint FramePacer::reserve() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const Clock::TimePoint now = m_clock.now();
    const Clock::TimePoint slot = m_last ? std::max(now, *m_last + m_spacing) : now;
    m_last = slot;
    return slot;
}

void FramePacer::awaitSlot() {
    const Clock::TimePoint slot = reserve();
    if (slot > m_clock.now()) m_clock.sleepUntil(slot);
}

}  // namespace quorvex::platform
