// Probe threads on Windows: _beginthreadex (so the C runtime is set up for each thread), and
// the waits in groups of at most MAXIMUM_WAIT_OBJECTS handles.
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/native.h"

namespace quorvex::platform {
namespace {

struct Start {
    ThreadRoutine routine;
    void* parameter;
};

unsigned __stdcall trampoline(void* raw) {
    const std::unique_ptr<Start> start(static_cast<Start*>(raw));
    return start->routine(start->parameter);
}

class Win32Thread final : public Thread {
  public:
    explicit Win32Thread(HANDLE handle) : m_handle(handle) {}
    ~Win32Thread() override { CloseHandle(m_handle); }
    void join() override { WaitForSingleObject(m_handle, INFINITE); }
    HANDLE handle() const { return m_handle; }

  private:
    HANDLE m_handle;
};

}  // namespace

std::unique_ptr<Thread> startSystemThread(ThreadRoutine routine, void* parameter) {
    auto* start = new Start{routine, parameter};
    const uintptr_t handle = _beginthreadex(nullptr, 0, &trampoline, start, 0, nullptr);
    if (handle == 0) {
        delete start;
        return nullptr;
    }
    return std::make_unique<Win32Thread>(reinterpret_cast<HANDLE>(handle));
}

void waitForAll(std::span<const std::unique_ptr<Thread>> group) {
    std::vector<HANDLE> handles;
    for (const std::unique_ptr<Thread>& thread : group) {
        if (!thread) continue;
        // A test's stand-in threads have no handle; they are joined one by one.
        if (const auto* own = dynamic_cast<const Win32Thread*>(thread.get()))
            handles.push_back(own->handle());
        else
            thread->join();
    }
    for (std::size_t first = 0; first < handles.size(); first += MAXIMUM_WAIT_OBJECTS) {
        const std::size_t count = std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, handles.size() - first);
        WaitForMultipleObjects(static_cast<DWORD>(count), handles.data() + first, TRUE, INFINITE);
    }
}

}  // namespace quorvex::platform
