// The journal's file: where it lives, its rotation, the appends under the file's lock that
// other processes honour, and reading it (with its rotated predecessor) back.
#include "quorvex/journal.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/journal_file.h"

namespace quorvex {

std::filesystem::path journalPath(const std::optional<std::filesystem::path>& given) {
    if (given && !given->empty()) return *given;
    if (const char* named = std::getenv("QUORVEX_JOURNAL"); named && *named)
        return std::filesystem::u8path(named);
    const std::filesystem::path folder = platform::defaultJournalFolder();
    return folder.empty() ? folder : folder / "journal.csv";
}

std::filesystem::path rotatedJournalPath(const std::filesystem::path& path) {
    std::filesystem::path rotated = path;
    rotated.replace_filename(path.stem().string() + ".1" + path.extension().string());
    return rotated;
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
    std::string text;
    if (size > 0 && size + lines.size() > m_rotateBytes && !lines.empty()) {
        const std::filesystem::path rotated = rotatedJournalPath(m_path);
        std::filesystem::rename(m_path, rotated, error);
        if (error) return error;
        size = 0;
    }
    if (size == 0) {
        text = std::string(journalHeader()) + "\n";
    } else {
        char last = '\n';
        std::ifstream in(m_path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(size - 1));
        in.get(last);
        // A line that power loss cut off stays a line of its own, skipped on reading.
        if (in && last != '\n') text = "\n";
    }
    if (text.empty() && lines.empty()) return platform::appendAndFlush(m_path, {});
    text += lines;
    return platform::appendAndFlush(m_path, text);
}

JournalReadResult readJournal(const std::filesystem::path& path) {
    JournalReadResult result;
    for (const std::filesystem::path& file : {rotatedJournalPath(path), path}) {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) continue;
        std::ifstream in(file, std::ios::binary);
        std::string bytes;
        if (in) {
            in.seekg(0, std::ios::end);
            bytes.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
            in.seekg(0);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<std::size_t>(in.gcount()));
        }
        if (!in && file == path) {
            result.error = std::make_error_code(std::errc::io_error);
            continue;
        }
        parseJournalText(bytes, result);
    }
    return result;
}

}  // namespace quorvex
