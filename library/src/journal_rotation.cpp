// A full journal file moves aside and the next one starts with its checkpoint; no row is ever
// deleted. Both run under the journal's lock.
#include "journal_lines.h"
#include "platform/journal_file.h"
#include "quorvex/journal.h"

namespace quorvex {

namespace {

// A checkpoint made from a file that cannot be read would carry nothing: none is made then.
std::error_code checkpointText(const std::filesystem::path& from, std::string& text) {
    text = std::string(journalHeader()) + "\n";
    std::error_code error;
    for (const JournalRow& row : journalCheckpoint(from, &error))
        text += journalLine(row);
    return error;
}

// The rows of a file that lacks its checkpoint, without its header and with a torn last line
// ended, so that they follow the checkpoint as they were.
std::error_code rowsWithoutHeader(const std::filesystem::path& file, std::string& bytes) {
    if (std::error_code error = readJournalFileBytes(file, bytes)) return error;
    const std::string header = std::string(journalHeader());
    if (bytes.starts_with(header + "\n"))
        bytes.erase(0, header.size() + 1);
    else if (bytes.starts_with(header + "\r\n"))
        bytes.erase(0, header.size() + 2);
    if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
    return {};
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
    if (error) return failed(m_path, error);
    if (m_afterRename) m_afterRename();
    std::string text;
    if ((error = checkpointText(rotated, text))) return failed(rotated, error);
    if ((error = replaceCurrent(m_path, text))) return failed(m_path, error);
    return failed(m_path, appendLines(m_path, lines));
}

std::error_code JournalWriter::startWithCheckpoint(std::string_view lines) {
    const auto kept = numberedJournalFiles(m_path);
    std::string text;
    std::error_code error;
    if ((error = checkpointText(kept.back().second, text))) return failed(kept.back().second, error);
    std::string rows;
    if ((error = rowsWithoutHeader(m_path, rows))) return failed(m_path, error);
    if ((error = replaceCurrent(m_path, text + rows))) return failed(m_path, error);
    return failed(m_path, appendLines(m_path, lines));
}

}  // namespace quorvex
