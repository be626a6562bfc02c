// What the journal needs from the system: a lock that other processes honour, an append that
// reaches the disk, the user's state folder and the local time.
#pragma once

#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quorvex::platform {

/// An exclusive lock of the file at a path (made if missing), held from acquire() until the
/// object ends; waits while another process or thread holds it.
class FileLock {
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    std::error_code acquire(const std::filesystem::path& path);

  private:
    long long m_handle = -1;
};

/// Appends `text` to the file at `path` (made if missing) in one write and flushes it to the
/// disk before it returns; an error (a short write, a full disk, a failed flush) leaves the file
/// as it was. An empty text only checks that the file can be opened to append.
std::error_code appendAndFlush(const std::filesystem::path& path, std::string_view text);

/// The folder the journal lives in by default; empty when the system names none.
std::filesystem::path defaultJournalFolder();

/// `time` as local calendar time.
std::tm localCalendar(std::time_t time);

}  // namespace quorvex::platform
