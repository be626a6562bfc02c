// Probe threads on POSIX: pthreads, so that a failed start is a result and not an exception.
#include <pthread.h>

#include "platform/service_override.h"
#include "platform/threads.h"

namespace quorvex::platform {
namespace {

struct Start {
    ThreadRoutine routine;
    void* parameter;
};

void* trampoline(void* raw) {
    const std::unique_ptr<Start> start(static_cast<Start*>(raw));
    start->routine(start->parameter);
    return nullptr;
}

class PosixThread final : public Thread {
  public:
    explicit PosixThread(pthread_t thread) : m_thread(thread) {}
    ~PosixThread() override {
        if (!m_joined) pthread_detach(m_thread);
    }
    void join() override {
        if (m_joined) return;
        pthread_join(m_thread, nullptr);
        m_joined = true;
    }

  private:
    pthread_t m_thread;
    bool m_joined = false;
};

class SystemThreads final : public ThreadService {
  public:
    std::unique_ptr<Thread> start(ThreadRoutine routine, void* parameter) override {
        return startSystemThread(routine, parameter);
    }
};

ServiceOverride<ThreadService> g_threadsOverride;

}  // namespace

std::unique_ptr<Thread> startSystemThread(ThreadRoutine routine, void* parameter) {
    auto* start = new Start{routine, parameter};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, trampoline, start) != 0) {
        delete start;
        return nullptr;
    }
    return std::make_unique<PosixThread>(thread);
}

ThreadService& systemThreads() {
    static SystemThreads threads;
    return g_threadsOverride.orNative(threads);
}

void overrideThreads(ThreadService* threads) {
    g_threadsOverride.set(threads);
}

void waitForAll(std::span<const std::unique_ptr<Thread>> group) {
    for (const std::unique_ptr<Thread>& thread : group)
        if (thread) thread->join();
}

}  // namespace quorvex::platform
