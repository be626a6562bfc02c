#include "platform/frame_pacer.h"

#include <algorithm>
#include <thread>

namespace quorvex::platform {

FramePacer::FramePacer(Clock& clock, int framesPerSecond) : m_clock(clock) {
    setRate(framesPerSecond);
}

std::chrono::nanoseconds paceSpacing(int framesPerSecond) {
    const std::int64_t rate = std::max(1, framesPerSecond);
    const std::int64_t exact = (1'000'000'000 + rate - 1) / rate;  // rounded up
    return std::chrono::nanoseconds(exact + exact / 50);
}

void FramePacer::setRate(int framesPerSecond) {
    const std::chrono::nanoseconds spacing = paceSpacing(framesPerSecond);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_spacing = spacing;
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
    using std::chrono::nanoseconds;
    constexpr std::int64_t kMostLeadNs = 2'000'000;
    const Clock::TimePoint slot = reserve();
    if (slot <= m_clock.now()) return;
    const Clock::TimePoint wake = slot - nanoseconds(m_wakeLeadNs.load(std::memory_order_relaxed));
    if (wake > m_clock.now()) {
        m_clock.sleepUntil(wake);
        // A running average over about eight sleeps; shared by the threads of the session.
        const std::int64_t late = std::clamp<std::int64_t>(
            std::chrono::duration_cast<nanoseconds>(m_clock.now() - wake).count(), 0, kMostLeadNs);
        const std::int64_t lead = m_wakeLeadNs.load(std::memory_order_relaxed);
        m_wakeLeadNs.store(lead + (late - lead) / 8, std::memory_order_relaxed);
    }
    while (m_clock.now() < slot)
        std::this_thread::yield();
}

}  // namespace quorvex::platform
