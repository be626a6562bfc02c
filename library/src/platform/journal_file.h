// What the journal needs from the system: a lock that other processes honour, an append that
// reaches the disk, reads that never wait on a FIFO, the user's state folder and the local time.
// Every file is opened so that a FIFO or device at its path is refused at once
// (JournalError::NotRegularFile; a folder: is_a_directory), never waited on.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "quorvex/journal.h"

namespace quorvex::platform {

/// An exclusive lock of the file at a path (made if missing, mode 0600), held from the taking
/// until the object ends. Taking it never waits: the journal's wait is a loop over tryTake().
class FileLock {
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    /// Opens the lock file; refuses one in a folder that others may write (UnsafeFolder).
    std::error_code open(const std::filesystem::path& path);
    /// Takes the lock when nobody holds it; `taken` false while another holds it.
    std::error_code tryTake(bool& taken);

  private:
    long long m_handle = -1;
};

/// A journal file opened to read (regular files only; a missing one: no_such_file_or_directory).
class ReadableFile {
  public:
    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    std::error_code open(const std::filesystem::path& path);
    bool isOpen() const { return m_handle != -1; }
    /// Up to `size` bytes from the position on; `count` 0 at the end.
    std::error_code read(char* into, std::size_t size, std::size_t& count);
    std::error_code seek(std::uint64_t offset);
    std::error_code size(std::uint64_t& bytes);

  private:
    long long m_handle = -1;
};

/// Appends `text` to the file at `path` (made if missing) in one write and flushes it to the
/// disk before it returns; an error (a short write, a full disk, a failed flush) leaves the file
/// as it was. An empty text only checks that the file can be opened to append.
std::error_code appendAndFlush(const std::filesystem::path& path, std::string_view text);

/// Makes `folder` and the folders above it that are missing, each writable by its owner alone.
std::error_code makePrivateFolders(const std::filesystem::path& folder);

/// The folder the journal lives in by default; empty when the system names none.
std::filesystem::path defaultJournalFolder();

/// `time` as local calendar time.
std::tm localCalendar(std::time_t time);

}  // namespace quorvex::platform
