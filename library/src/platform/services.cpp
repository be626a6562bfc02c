// The running system's services, once for every backend: the backend's native network and ARP,
// the steady clock and the system's threads.
#include <thread>

#include "platform/native.h"
#include "quorvex/services.h"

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

}  // namespace

const Services& systemServices() {
    static SteadyClock clock;
    static SystemThreads threads;
    static const Services services{platform::nativeNetwork(), clock, platform::nativeArp(), threads};
    return services;
}

}  // namespace quorvex
