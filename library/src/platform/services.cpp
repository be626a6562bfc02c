// The services the operations reach the system through, once for every backend: each is the
// backend's native one unless an in-process test has put a stand-in in front of it.
#include <thread>

#include "platform/interfaces.h"
#include "platform/native.h"
#include "platform/service_override.h"

namespace quorvex {
namespace {

class SteadyClock final : public Clock {
  public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    void sleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
};

class SystemThreads final : public platform::ThreadService {
  public:
    std::unique_ptr<platform::Thread> start(platform::ThreadRoutine routine, void* parameter) override {
        return platform::startSystemThread(routine, parameter);
    }
};

platform::ServiceOverride<Network> g_networkOverride;
platform::ServiceOverride<Clock> g_clockOverride;
platform::ServiceOverride<platform::ThreadService> g_threadsOverride;
platform::ServiceOverride<platform::ArpService> g_arpOverride;

}  // namespace

Network& systemNetwork() {
    return g_networkOverride.orNative(platform::nativeNetwork());
}

Clock& systemClock() {
    static SteadyClock clock;
    return g_clockOverride.orNative(clock);
}

namespace platform {

void overrideServices(Network* network, Clock* clock) {
    g_networkOverride.set(network);
    g_clockOverride.set(clock);
}

ThreadService& systemThreads() {
    static SystemThreads threads;
    return g_threadsOverride.orNative(threads);
}

void overrideThreads(ThreadService* threads) {
    g_threadsOverride.set(threads);
}

ArpService& systemArp() {
    return g_arpOverride.orNative(nativeArp());
}

void overrideArp(ArpService* service) {
    g_arpOverride.set(service);
}

}  // namespace platform
}  // namespace quorvex
