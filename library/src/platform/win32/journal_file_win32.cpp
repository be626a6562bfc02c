#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform/journal_file.h"

namespace quorvex::platform {

namespace {

std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// Every process may read, append and rotate the file while another has it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

FileLock::~FileLock() {
    if (m_handle == -1) return;
    HANDLE file = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(m_handle));
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
}

std::error_code FileLock::acquire(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const std::error_code error = lastError();
        CloseHandle(file);
        return error;
    }
    m_handle = static_cast<long long>(reinterpret_cast<INT_PTR>(file));
    return {};
}

std::error_code appendAndFlush(const std::filesystem::path& path, std::string_view text) {
    // Write access, not append-only data access: FlushFileBuffers asks for it. The caller holds
    // the journal's lock, so the end cannot move between the seek and the write.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastError();
    std::error_code error;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &start, FILE_END)) error = lastError();
    const bool started = !error;
    while (!error && !text.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        if (!WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) {
            error = lastError();
            break;
        }
        text.remove_prefix(written);
    }
    if (!error && !FlushFileBuffers(file)) error = lastError();
    // A write that failed part-way (a full disk) is cut back, so that no part of a row stays that
    // could read as the whole row.
    if (error && started && SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file))
        FlushFileBuffers(file);
    if (!CloseHandle(file) && !error) error = lastError();
    return error;
}

std::filesystem::path defaultJournalFolder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return {};
    return std::filesystem::path(local) / L"Quorvex";
}

std::tm localCalendar(std::time_t time) {
    std::tm calendar{};
    localtime_s(&calendar, &time);
    return calendar;
}

}  // namespace quorvex::platform
