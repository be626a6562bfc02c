// The journal's files: where they live, their names, and the appends under the lock that other
// processes honour (a full file's rotation in journal_rotation.cpp).
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <thread>

#include "journal_lines.h"
#include "platform/journal_file.h"
#include "quorvex/journal.h"

namespace quorvex {

namespace {

class JournalErrorCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "journal"; }
    std::string message(int value) const override {
        switch (static_cast<JournalError>(value)) {
            case JournalError::NotRegularFile:
                return "not a regular file";
            case JournalError::LockHeld:
                return "the journal's lock is held by another process";
            case JournalError::Stopped:
                return "stopped while waiting for the journal's lock";
            case JournalError::UnsafeFolder:
                return "the journal's folder can be written by other users";
        }
        return "journal error " + std::to_string(value);
    }
};

// What stands at `file` instead of a regular file, for a message.
std::string fileKindText(const std::filesystem::path& file) {
    std::error_code error;
    switch (std::filesystem::status(file, error).type()) {
        case std::filesystem::file_type::fifo:
            return "a FIFO";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "a device";
        case std::filesystem::file_type::socket:
            return "a socket";
        case std::filesystem::file_type::directory:
            return "a folder";
        default:
            return "no regular file";
    }
}

}  // namespace

const std::error_category& journalErrorCategory() {
    static const JournalErrorCategory category;
    return category;
}

std::error_code make_error_code(JournalError error) {
    return {static_cast<int>(error), journalErrorCategory()};
}

std::string journalProblemText(const std::filesystem::path& journal, const std::filesystem::path& file,
                               std::error_code error) {
    const std::string name = journalPathText(file);
    if (error == JournalError::NotRegularFile)
        return name + " is " + fileKindText(file) +
               ", not a regular file: the journal keeps regular files only";
    if (error == JournalError::LockHeld)
        return "the journal's lock " + name +
               " is held by another process; it was not let go within the wait (try again once that "
               "process is done)";
    if (error == JournalError::Stopped) return "stopped while waiting for the journal's lock " + name;
    if (error == JournalError::UnsafeFolder) {
        const std::string folder = journalPathText(file.parent_path().empty() ? "." : file.parent_path());
        return "the folder " + folder + " of the journal's lock " + name +
               " can be written by other users, who could hold or replace the lock (keep the journal "
               "in a folder only you can write: chmod go-w " +
               folder + ", or --journal PATH)";
    }
    if (file == journal) return error.message();
    return name + ": " + error.message();
}

std::filesystem::path journalPath(const std::optional<std::filesystem::path>& given) {
    if (given && !given->empty()) return *given;
    if (const char* named = std::getenv("QUORVEX_JOURNAL"); named && *named)
        return std::filesystem::u8path(named);
    const std::filesystem::path folder = platform::defaultJournalFolder();
    return folder.empty() ? folder : folder / "journal.csv";
}

std::filesystem::path rotatedJournalPath(const std::filesystem::path& path, std::uint64_t number) {
    std::filesystem::path rotated = path;
    rotated.replace_filename(path.stem().string() + "." + std::to_string(number) + path.extension().string());
    return rotated;
}

std::vector<std::pair<std::uint64_t, std::filesystem::path>> numberedJournalFiles(
    const std::filesystem::path& path) {
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> files;
    const std::string stem = path.stem().string() + ".";
    const std::string extension = path.extension().string();
    std::error_code error;
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= stem.size() + extension.size() || !name.starts_with(stem) ||
            !name.ends_with(extension))
            continue;
        const std::string_view digits =
            std::string_view(name).substr(stem.size(), name.size() - stem.size() - extension.size());
        std::uint64_t number = 0;
        const auto [last, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (problem == std::errc{} && last == digits.data() + digits.size() && number > 0 &&
            digits.front() != '0')
            files.emplace_back(number, rotatedJournalPath(path, number));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> journalFiles(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> files;
    for (auto& [number, file] : numberedJournalFiles(path))
        files.push_back(std::move(file));
    std::error_code error;
    if (std::filesystem::exists(path, error)) files.push_back(path);
    return files;
}

JournalWriter::JournalWriter(std::filesystem::path path, std::uintmax_t rotateBytes)
    : m_path(std::move(path)), m_rotateBytes(rotateBytes) {}

void JournalWriter::setLockWait(std::chrono::milliseconds wait, std::function<bool()> stopAsked) {
    m_lockWait = wait;
    m_stopAsked = std::move(stopAsked);
}

std::string JournalWriter::problemText(std::error_code error) const {
    return journalProblemText(m_path, m_failedFile.empty() ? m_path : m_failedFile, error);
}

std::error_code JournalWriter::failed(const std::filesystem::path& file, std::error_code error) {
    if (error) m_failedFile = file;
    return error;
}

std::optional<std::string> appendToJournal(const std::filesystem::path& path,
                                           const std::vector<JournalRow>& rows) {
    if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory).message();
    JournalWriter writer(path);
    std::error_code error = writer.open();
    if (!error) error = writer.append(rows);
    if (!error) return std::nullopt;
    return writer.problemText(error);
}

std::error_code JournalWriter::open() {
    m_failedFile.clear();
    if (m_path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::error_code error;
    const std::filesystem::path folder = m_path.parent_path();
    if (!folder.empty()) {
        if ((error = platform::makePrivateFolders(folder))) return error;
        const std::filesystem::space_info space = std::filesystem::space(folder, error);
        if (error) return error;
        if (space.available < kJournalMinFreeBytes)
            return std::make_error_code(std::errc::no_space_on_device);
    }
    return appendText({});
}

std::error_code JournalWriter::append(const JournalRow& row) {
    return appendText(journalLine(row));
}

std::error_code JournalWriter::append(const std::vector<JournalRow>& rows) {
    std::string lines;
    for (const JournalRow& row : rows)
        lines += journalLine(row);
    return appendText(lines);
}

std::filesystem::path journalLockPath(const std::filesystem::path& path) {
    std::filesystem::path lockPath = path;
    lockPath += ".lock";
    return lockPath;
}

std::error_code regularOrMissing(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (std::filesystem::is_directory(status)) return std::make_error_code(std::errc::is_a_directory);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return make_error_code(JournalError::NotRegularFile);
    return {};
}

namespace {

// Short steps: a lock is held for the few milliseconds of one append, and a stop is seen soon.
constexpr std::chrono::milliseconds kLockRetry{20};

// A timed loop of tries, never one wait without end: another user's process may hold the lock
// for as long as it likes, and the wait must end on a stop asked.
std::error_code takeLock(platform::FileLock& lock, std::chrono::milliseconds wait,
                         const std::function<bool()>& stopAsked) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        bool taken = false;
        if (std::error_code error = lock.tryTake(taken)) return error;
        if (taken) return {};
        if (stopAsked && stopAsked()) return make_error_code(JournalError::Stopped);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return make_error_code(JournalError::LockHeld);
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kLockRetry, deadline - now));
    }
}

}  // namespace

std::error_code JournalWriter::appendText(std::string_view lines) {
    // A lock file beside the journal rather than the journal itself: the journal is renamed when
    // it rotates, and a process waiting on the old one would append to the rotated file.
    const std::filesystem::path lockPath = journalLockPath(m_path);
    platform::FileLock lock;
    if (std::error_code error = lock.open(lockPath)) return failed(lockPath, error);
    if (std::error_code error = takeLock(lock, m_lockWait, m_stopAsked)) return failed(lockPath, error);
    // Before any read: a FIFO's reads would wait for a writer that never comes.
    if (std::error_code error = regularOrMissing(m_path)) return failed(m_path, error);
    const auto kept = numberedJournalFiles(m_path);
    if (!kept.empty())
        if (std::error_code error = regularOrMissing(kept.back().second))
            return failed(kept.back().second, error);

    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(m_path, error);
    if (error) size = 0;  // not there yet
    // First the checkpoint a file lacks, so that its rotation carries what the kept files know.
    if (!kept.empty() && !journalFileHasCheckpoint(m_path)) return startWithCheckpoint(lines);
    // The checkpoint does not count: a file of a large one alone would rotate at every append.
    if (!lines.empty() && size > 0 && size + lines.size() > m_rotateBytes)
        if (const std::optional<std::uintmax_t> steps = journalStepsOffset(m_path);
            steps && size - *steps + lines.size() > m_rotateBytes)
            return rotate(lines);
    if (size == 0)
        return failed(m_path, platform::appendAndFlush(
                                  m_path, std::string(journalHeader()) + "\n" + std::string(lines)));
    std::string text;
    char last = '\n';
    platform::ReadableFile in;
    std::size_t count = 0;
    if (!in.open(m_path) && !in.seek(size - 1)) in.read(&last, 1, count);
    // A line that power loss cut off stays a line of its own, skipped on reading.
    if (count == 1 && last != '\n') text = "\n";
    text += lines;
    return failed(m_path, platform::appendAndFlush(m_path, text));
}

}  // namespace quorvex
