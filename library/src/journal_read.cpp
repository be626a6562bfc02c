// Reading the journal back: one file's rows one at a time, which kept files a question needs,
// the whole record, and the current file with its checkpoint as a command's start reads it.
#include <algorithm>

#include "journal_lines.h"
#include "platform/journal_file.h"
#include "quorvex/journal.h"

namespace quorvex {

namespace {

// Clocks of the PCs that share a journal, and the time between a row's making and its append:
// a file is passed over only when it ends this long before what is asked for.
constexpr std::int64_t kFileTimeSlack = 24 * 3600;
// The last row of a file lies in its last bytes: rows are far shorter.
constexpr std::uint64_t kTailBytes = 64 * 1024;
// What a reader asks of the file at a time.
constexpr std::size_t kReadChunk = 64 * 1024;

std::optional<std::int64_t> firstStepTime(const std::filesystem::path& file) {
    JournalFileReader reader(file);
    JournalRow row;
    while (reader.next(row))
        if (row.kind == JournalRowKind::Step) return parseJournalTime(row.time);
    return std::nullopt;
}

std::optional<std::int64_t> lastRowTime(const std::filesystem::path& file) {
    platform::ReadableFile in;
    std::uint64_t size = 0;
    if (in.open(file) || in.size(size)) return std::nullopt;
    const std::uint64_t from = size > kTailBytes ? size - kTailBytes : 0;
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    std::size_t count = 0;
    if (in.seek(from) || in.read(tail.data(), tail.size(), count)) return std::nullopt;
    tail.resize(count);
    // Complete lines only, from the last back: a torn last line is no row.
    std::string_view text(tail);
    const std::size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos) return std::nullopt;
    text = text.substr(0, lastBreak);
    JournalRow row;
    while (!text.empty()) {
        const std::size_t start = text.rfind('\n');
        if (start == std::string_view::npos && from > 0) break;  // cut by where the tail starts
        std::string_view line = start == std::string_view::npos ? text : text.substr(start + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (parseJournalLineInto(line, row)) return parseJournalTime(row.time);
        if (start == std::string_view::npos) break;
        text = text.substr(0, start);
    }
    return std::nullopt;
}

}  // namespace

bool journalFileHasCheckpoint(const std::filesystem::path& file) {
    JournalFileReader reader(file);
    JournalRow row;
    return reader.next(row) && row.kind == JournalRowKind::Checkpoint;
}

std::optional<std::uintmax_t> journalStepsOffset(const std::filesystem::path& file) {
    JournalFileReader reader(file);
    JournalRow row;
    while (reader.next(row))
        if (row.kind == JournalRowKind::Step) return reader.lineStart();
    return std::nullopt;
}

std::error_code readJournalFileBytes(const std::filesystem::path& file, std::string& bytes) {
    bytes.clear();
    platform::ReadableFile in;
    if (std::error_code error = in.open(file))
        return error == std::errc::no_such_file_or_directory ? std::error_code{} : error;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + kReadChunk);
        std::size_t count = 0;
        const std::error_code error = in.read(bytes.data() + at, kReadChunk, count);
        bytes.resize(at + count);
        if (error || count == 0) return error;
    }
}

/// The open file and what of it is read but not yet taken as lines.
struct JournalFileReader::Source {
    platform::ReadableFile file;
    std::string buffer;
    std::size_t at = 0;
    bool end = false;
};

JournalFileReader::JournalFileReader(const std::filesystem::path& file) : m_file(file) {
    auto source = std::make_unique<Source>();
    if (const std::error_code error = source->file.open(file)) {
        if (error != std::errc::no_such_file_or_directory) m_error = error;
        return;
    }
    m_source = std::move(source);
}

JournalFileReader::~JournalFileReader() = default;

// The next line into m_line, without its break; a last line without one counts as torn (skipped).
bool JournalFileReader::nextLine() {
    Source& in = *m_source;
    for (;;) {
        const std::size_t lineBreak = in.buffer.find('\n', in.at);
        if (lineBreak != std::string::npos) {
            m_line.assign(in.buffer, in.at, lineBreak - in.at);
            in.at = lineBreak + 1;
            return true;
        }
        if (in.end) {
            // No line break: the write that made it was cut off.
            if (in.at < in.buffer.size()) ++m_skipped;
            in.at = in.buffer.size();
            return false;
        }
        in.buffer.erase(0, in.at);
        in.at = 0;
        const std::size_t kept = in.buffer.size();
        in.buffer.resize(kept + kReadChunk);
        std::size_t count = 0;
        m_error = in.file.read(in.buffer.data() + kept, kReadChunk, count);
        in.buffer.resize(kept + count);
        if (m_error) return false;
        in.end = count == 0;
    }
}

bool JournalFileReader::next(JournalRow& row) {
    while (m_source && !m_error && nextLine()) {
        m_lineStart = m_lineEnd;
        m_lineEnd += m_line.size() + 1;
        std::string_view line = m_line;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line == journalHeader()) continue;
        if (m_passOver && m_passOver(line)) continue;
        if (parseJournalLineInto(line, row)) return true;
        ++m_skipped;
    }
    return false;
}

std::optional<std::int64_t> journalRunStart(std::string_view run) {
    // 20261217T141043Z-...: the same time as a journal time reads it.
    if (run.size() < 16 || run[8] != 'T' || run[15] != 'Z') return std::nullopt;
    const std::string time = std::string(run.substr(0, 4)) + "-" + std::string(run.substr(4, 2)) + "-" +
                             std::string(run.substr(6, 2)) + "T" + std::string(run.substr(9, 2)) + ":" +
                             std::string(run.substr(11, 2)) + ":" + std::string(run.substr(13, 2)) + "Z";
    return parseJournalTime(time);
}

std::vector<std::filesystem::path> journalFilesFor(const std::filesystem::path& path,
                                                   const JournalFilter& filter) {
    const std::vector<std::filesystem::path> files = journalFiles(path);
    const std::optional<std::int64_t> runStart = filter.run ? journalRunStart(*filter.run) : std::nullopt;
    std::vector<std::filesystem::path> wanted;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        const bool current = *file == path;
        if (!current && filter.since) {
            const std::optional<std::int64_t> last = lastRowTime(*file);
            if (last && *last < *filter.since - kFileTimeSlack) break;  // the older ones end sooner
        }
        wanted.push_back(*file);
        if (runStart && !current) {
            const std::optional<std::int64_t> first = firstStepTime(*file);
            if (first && *first < *runStart - kFileTimeSlack) break;
        }
    }
    std::reverse(wanted.begin(), wanted.end());
    return wanted;
}

JournalReadResult readJournal(const std::filesystem::path& path) {
    JournalReadResult result;
    for (const std::filesystem::path& file : journalFiles(path)) {
        JournalFileReader reader(file);
        // Rows are moved at most once: a growing vector would move each of them several times.
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(file, error);
        if (!error) result.rows.reserve(result.rows.size() + static_cast<std::size_t>(bytes / 160));
        JournalRow row;
        while (reader.next(row))
            if (row.kind == JournalRowKind::Step) result.rows.push_back(row);
        result.skipped += reader.skipped();
        if (reader.error() && !result.error) {
            result.error = reader.error();
            result.errorFile = file;
        }
    }
    return result;
}

CurrentRowsRead readCurrentRows(const std::filesystem::path& path,
                                const std::function<void(const JournalRow&)>& each,
                                std::function<bool(std::string_view)> passOver) {
    CurrentRowsRead read;
    const std::vector<std::filesystem::path> files = journalFiles(path);
    const bool current = !files.empty() && files.back() == path;
    const std::size_t kept = files.size() - (current ? 1 : 0);
    if (kept > 0 && !(current && journalFileHasCheckpoint(path))) {
        for (const JournalRow& row : journalCheckpoint(files[kept - 1], &read.error))
            each(row);
        if (read.error) {
            read.errorFile = files[kept - 1];
            return read;
        }
    }
    JournalFileReader reader(path);
    if (passOver) reader.passOver(std::move(passOver));
    JournalRow row;
    while (reader.next(row))
        each(row);
    read.skipped = reader.skipped();
    read.error = reader.error();
    if (read.error) read.errorFile = path;
    return read;
}

JournalReadResult readCurrentJournal(const std::filesystem::path& path) {
    JournalReadResult result;
    const CurrentRowsRead read =
        readCurrentRows(path, [&](const JournalRow& row) { result.rows.push_back(row); });
    result.skipped = read.skipped;
    result.error = read.error;
    result.errorFile = read.errorFile;
    return result;
}

std::string latestSentRun(const std::vector<JournalRow>& rows) {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        if (row->kind == JournalRowKind::Step && row->outcome == JournalOutcome::Sent) return row->run;
    for (const JournalRow& row : rows)
        if (row.kind == JournalRowKind::Checkpoint) return row.run;
    return {};
}

}  // namespace quorvex
