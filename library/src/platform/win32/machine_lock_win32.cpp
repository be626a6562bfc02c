// The machine-wide lock on Windows: a named mutex in the global namespace, shared by every
// session. A mutex whose holder ended without releasing it is taken over (WAIT_ABANDONED).
#include <windows.h>

#include <string>

#include "platform/native.h"

namespace quorvex::platform {

std::shared_ptr<void> lockMachineWide(std::string_view name, std::chrono::milliseconds wait,
                                      MachineLockReport& report) {
    bool& busy = report.busy;
    std::error_code& error = report.error;
    busy = false;
    report.place = "Global\\" + std::string(name);
    const std::wstring wide = L"Global\\" + std::wstring(name.begin(), name.end());
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (!mutex) {
        error = systemErrorCode(static_cast<int>(GetLastError()));
        return nullptr;
    }
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(wait.count()));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        busy = waited == WAIT_TIMEOUT;
        if (!busy) error = systemErrorCode(static_cast<int>(GetLastError()));
        CloseHandle(mutex);
        return nullptr;
    }
    return std::shared_ptr<void>(mutex, [](void* held) {
        ReleaseMutex(static_cast<HANDLE>(held));
        CloseHandle(static_cast<HANDLE>(held));
    });
}

}  // namespace quorvex::platform
