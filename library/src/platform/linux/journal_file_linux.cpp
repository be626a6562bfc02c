#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/journal_file.h"

namespace quorvex::platform {

namespace {

std::error_code lastError() {
    return {errno, std::system_category()};
}

}  // namespace

FileLock::~FileLock() {
    // Closing the descriptor drops the lock with it.
    if (m_handle >= 0) close(static_cast<int>(m_handle));
}

std::error_code FileLock::acquire(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return lastError();
    int status = 0;
    while ((status = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (status != 0) {
        const std::error_code error = lastError();
        close(fd);
        return error;
    }
    m_handle = fd;
    return {};
}

std::error_code appendAndFlush(const std::filesystem::path& path, std::string_view text) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return lastError();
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
