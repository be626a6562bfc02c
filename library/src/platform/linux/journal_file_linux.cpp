#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/journal_file.h"

namespace quorvex::platform {

namespace {

std::error_code lastError() {
    return {errno, std::system_category()};
}

// O_NONBLOCK: opening a FIFO returns at once (or fails with ENXIO) instead of waiting for its
// other end; the file's type is then checked on the descriptor itself, so nothing can be swapped
// in between. Reads and writes of a regular file do not heed the flag.
std::error_code openRegular(const std::filesystem::path& path, int flags, mode_t mode, int& fd) {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        if (errno == ENXIO) return make_error_code(JournalError::NotRegularFile);  // a FIFO, no reader
        return lastError();
    }
    struct stat status {};
    std::error_code error;
    if (fstat(fd, &status) != 0)
        error = lastError();
    else if (S_ISDIR(status.st_mode))
        error = std::make_error_code(std::errc::is_a_directory);
    else if (!S_ISREG(status.st_mode))
        error = make_error_code(JournalError::NotRegularFile);
    if (error) {
        close(fd);
        fd = -1;
    }
    return error;
}

// Whoever may write the lock's folder may hold, replace or remove the lock: only its owner (who
// must be this user or root) may.
std::error_code checkLockFolder(const std::filesystem::path& lock) {
    const std::filesystem::path folder = lock.parent_path().empty() ? "." : lock.parent_path();
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return lastError();
    const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool foreignOwner = status.st_uid != geteuid() && status.st_uid != 0;
    if (othersWrite || foreignOwner) return make_error_code(JournalError::UnsafeFolder);
    return {};
}

}  // namespace

FileLock::~FileLock() {
    // Closing the descriptor drops the lock with it.
    if (m_handle >= 0) close(static_cast<int>(m_handle));
}

std::error_code FileLock::open(const std::filesystem::path& path) {
    if (std::error_code error = checkLockFolder(path)) return error;
    int fd = -1;
    // O_NOFOLLOW: the lock is this program's own file, never a link to another.
    if (std::error_code error = openRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600, fd)) return error;
    // A lock file an older version made readable by everyone: anyone who can open it can hold it.
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_uid == geteuid() && (status.st_mode & 077) != 0)
        fchmod(fd, 0600);
    m_handle = fd;
    return {};
}

std::error_code FileLock::tryTake(bool& taken) {
    taken = false;
    int status = 0;
    while ((status = flock(static_cast<int>(m_handle), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (status == 0) {
        taken = true;
        return {};
    }
    return errno == EWOULDBLOCK ? std::error_code{} : lastError();
}

ReadableFile::~ReadableFile() {
    if (m_handle >= 0) close(static_cast<int>(m_handle));
}

std::error_code ReadableFile::open(const std::filesystem::path& path) {
    int fd = -1;
    if (std::error_code error = openRegular(path, O_RDONLY, 0, fd)) return error;
    m_handle = fd;
    return {};
}

std::error_code ReadableFile::read(char* into, std::size_t size, std::size_t& count) {
    count = 0;
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(m_handle), into, size);
        if (got >= 0) {
            count = static_cast<std::size_t>(got);
            return {};
        }
        if (errno != EINTR) return lastError();
    }
}

std::error_code ReadableFile::seek(std::uint64_t offset) {
    if (lseek(static_cast<int>(m_handle), static_cast<off_t>(offset), SEEK_SET) < 0) return lastError();
    return {};
}

std::error_code ReadableFile::size(std::uint64_t& bytes) {
    struct stat status {};
    if (fstat(static_cast<int>(m_handle), &status) != 0) return lastError();
    bytes = static_cast<std::uint64_t>(status.st_size);
    return {};
}

std::error_code appendAndFlush(const std::filesystem::path& path, std::string_view text) {
    int fd = -1;
    if (std::error_code error = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, 0644, fd)) return error;
    // Under the journal's lock the end does not move: a write that fails part-way (a full disk)
    // is cut back to it, so that no part of a row stays that could read as the whole row.
    const off_t start = lseek(fd, 0, SEEK_END);
    std::error_code error;
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? lastError() : std::make_error_code(std::errc::io_error);
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    if (!error && fdatasync(fd) != 0) error = lastError();
    if (error && start >= 0 && ftruncate(fd, start) == 0) fdatasync(fd);
    if (close(fd) != 0 && !error) error = lastError();
    return error;
}

std::error_code makePrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error)) return {};
    if (const std::filesystem::path parent = folder.parent_path(); !parent.empty() && parent != folder)
        if ((error = makePrivateFolders(parent))) return error;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return lastError();
    // A file where a folder belongs.
    if (!std::filesystem::is_directory(folder, error))
        return error ? error : std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::filesystem::path defaultJournalFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // The XDG rule: a relative value is no value.
    if (state && *state == '/') return std::filesystem::path(state) / "quorvex";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::filesystem::path(home) / ".local" / "state" / "quorvex";
    return {};
}

std::tm localCalendar(std::time_t time) {
    std::tm calendar{};
    localtime_r(&time, &calendar);
    return calendar;
}

}  // namespace quorvex::platform
