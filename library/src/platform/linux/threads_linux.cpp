// Probe threads on POSIX: pthreads, so that a failed start is a result and not an exception.
#include <pthread.h>

#include "platform/native.h"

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

void waitForAll(std::span<const std::unique_ptr<Thread>> group) {
    for (const std::unique_ptr<Thread>& thread : group)
        if (thread) thread->join();
}

}  // namespace quorvex::platform
