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

HANDLE handleOf(long long value) {
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value));
}

long long handleValue(HANDLE handle) {
    return static_cast<long long>(reinterpret_cast<INT_PTR>(handle));
}

// A file of the journal must be a file on a disk: a folder or a device at its path is refused
// before it is opened, and what was opened is checked again.
std::error_code openRegular(const std::filesystem::path& path, DWORD access, DWORD disposition,
                            HANDLE& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return std::make_error_code(std::errc::is_a_directory);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return make_error_code(JournalError::NotRegularFile);
    file = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return std::make_error_code(std::errc::no_such_file_or_directory);
        return {static_cast<int>(code), std::system_category()};
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        return make_error_code(JournalError::NotRegularFile);
    }
    return {};
}

}  // namespace

FileLock::~FileLock() {
    if (m_handle == -1) return;
    HANDLE file = handleOf(m_handle);
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
}

std::error_code FileLock::open(const std::filesystem::path& path) {
    // The folder's access is the ACL's business here: the user's %LOCALAPPDATA% is their own.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (std::error_code error = openRegular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, file))
        return error;
    m_handle = handleValue(file);
    return {};
}

std::error_code FileLock::tryTake(bool& taken) {
    OVERLAPPED whole{};
    taken = LockFileEx(handleOf(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &whole) != 0;
    if (taken || GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) return {};
    return lastError();
}

ReadableFile::~ReadableFile() {
    if (m_handle != -1) CloseHandle(handleOf(m_handle));
}

std::error_code ReadableFile::open(const std::filesystem::path& path) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (std::error_code error = openRegular(path, GENERIC_READ, OPEN_EXISTING, file)) return error;
    m_handle = handleValue(file);
    return {};
}

std::error_code ReadableFile::read(char* into, std::size_t size, std::size_t& count) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    count = 0;
    if (!ReadFile(handleOf(m_handle), into, chunk, &got, nullptr)) return lastError();
    count = got;
    return {};
}

std::error_code ReadableFile::seek(std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handleOf(m_handle), to, nullptr, FILE_BEGIN)) return lastError();
    return {};
}

std::error_code ReadableFile::size(std::uint64_t& bytes) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(m_handle), &size)) return lastError();
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return {};
}

std::error_code appendAndFlush(const std::filesystem::path& path, std::string_view text) {
    // Write access, not append-only data access: FlushFileBuffers asks for it. The caller holds
    // the journal's lock, so the end cannot move between the seek and the write.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (std::error_code error = openRegular(path, GENERIC_WRITE, OPEN_ALWAYS, file)) return error;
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

std::error_code makePrivateFolders(const std::filesystem::path& folder) {
    // A new folder under %LOCALAPPDATA% takes the user's own ACL.
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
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
