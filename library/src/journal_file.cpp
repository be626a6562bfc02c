// The journal's files: where they live, their names, and the appends under the lock that other
// processes honour (a full file's rotation in journal_rotation.cpp).
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>

#include "journal_lines.h"
#include "platform/journal_file.h"
#include "quorvex/journal.h"

namespace quorvex {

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

std::error_code JournalWriter::open() {
    if (m_path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::error_code error;
    const std::filesystem::path folder = m_path.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) return error;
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

std::error_code JournalWriter::appendText(std::string_view lines) {
    // A lock file beside the journal rather than the journal itself: the journal is renamed when
    // it rotates, and a process waiting on the old one would append to the rotated file.
    std::filesystem::path lockPath = m_path;
    lockPath += ".lock";
    platform::FileLock lock;
    if (std::error_code error = lock.acquire(lockPath)) return error;

    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(m_path, error);
    if (error) size = 0;  // not there yet
    // First the checkpoint a file lacks, so that its rotation carries what the kept files know.
    if (!journalFileHasCheckpoint(m_path) && !numberedJournalFiles(m_path).empty())
        return startWithCheckpoint(lines);
    // The checkpoint does not count: a file of a large one alone would rotate at every append.
    if (!lines.empty() && size > 0 && size + lines.size() > m_rotateBytes)
        if (const std::optional<std::uintmax_t> steps = journalStepsOffset(m_path);
            steps && size - *steps + lines.size() > m_rotateBytes)
            return rotate(lines);
    if (size == 0)
        return platform::appendAndFlush(m_path, std::string(journalHeader()) + "\n" + std::string(lines));
    std::string text;
    char last = '\n';
    std::ifstream in(m_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size - 1));
    in.get(last);
    // A line that power loss cut off stays a line of its own, skipped on reading.
    if (in && last != '\n') text = "\n";
    if (text.empty() && lines.empty()) return platform::appendAndFlush(m_path, {});
    text += lines;
    return platform::appendAndFlush(m_path, text);
}

}  // namespace quorvex
