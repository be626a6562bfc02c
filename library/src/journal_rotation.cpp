// A full journal file moves aside and the next one starts with its checkpoint; no row is ever
// deleted. Both run under the journal's lock.
#include <fstream>

#include "journal_lines.h"
#include "platform/journal_file.h"
#include "quorvex/journal.h"

namespace quorvex {

namespace {

std::string checkpointText(const std::filesystem::path& from) {
    std::string text = std::string(journalHeader()) + "\n";
    for (const JournalRow& row : journalCheckpoint(from))
        text += journalLine(row);
    return text;
}

// The rows of a file that lacks its checkpoint, without its header and with a torn last line
// ended, so that they follow the checkpoint as they were.
std::string rowsWithoutHeader(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string header = std::string(journalHeader());
    if (bytes.starts_with(header + "\n"))
        bytes.erase(0, header.size() + 1);
    else if (bytes.starts_with(header + "\r\n"))
        bytes.erase(0, header.size() + 2);
    if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
    return bytes;
}

// The new current file appears whole or not at all: it is written beside and renamed into place,
// so a writer that stops halfway leaves a current file without a checkpoint, which the next one
// makes again.
std::error_code replaceCurrent(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path next = path;
    next += ".new";
    std::error_code error;
    std::filesystem::remove(next, error);
    if ((error = platform::appendAndFlush(next, text))) return error;
    std::filesystem::rename(next, path, error);
    return error;
}

std::error_code appendLines(const std::filesystem::path& path, std::string_view lines) {
    return lines.empty() ? std::error_code{} : platform::appendAndFlush(path, lines);
}

}  // namespace

std::error_code JournalWriter::rotate(std::string_view lines) {
    const auto kept = numberedJournalFiles(m_path);
    const std::filesystem::path rotated =
        rotatedJournalPath(m_path, kept.empty() ? 1 : kept.back().first + 1);
    std::error_code error;
    std::filesystem::rename(m_path, rotated, error);
    if (error) return error;
    if (m_afterRename) m_afterRename();
    if ((error = replaceCurrent(m_path, checkpointText(rotated)))) return error;
    return appendLines(m_path, lines);
}

std::error_code JournalWriter::startWithCheckpoint(std::string_view lines) {
    const auto kept = numberedJournalFiles(m_path);
    std::string text = checkpointText(kept.back().second);
    std::error_code error;
    if (std::filesystem::exists(m_path, error)) text += rowsWithoutHeader(m_path);
    if ((error = replaceCurrent(m_path, text))) return error;
    return appendLines(m_path, lines);
}

}  // namespace quorvex
