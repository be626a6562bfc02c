// What the journal's parts share inside the library: a line read into a row the caller holds,
// the kept files' numbers and what a file starts with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "quorvex/journal.h"

namespace quorvex {

/// parseJournalLine into `row`, whose strings keep their room from one line to the next.
bool parseJournalLineInto(std::string_view line, JournalRow& row);

/// The kept files beside the journal at `path` with their numbers, oldest (lowest) first.
std::vector<std::pair<std::uint64_t, std::filesystem::path>> numberedJournalFiles(
    const std::filesystem::path& path);
/// The lock file of the journal at `path`: journal.csv.lock.
std::filesystem::path journalLockPath(const std::filesystem::path& path);
/// None when `file` is a regular file or missing; is_a_directory or JournalError::NotRegularFile
/// for anything else, found without opening it (so without waiting on a FIFO).
std::error_code regularOrMissing(const std::filesystem::path& file);
/// The bytes of a journal file (none for a missing one), read so that a FIFO is refused at once.
std::error_code readJournalFileBytes(const std::filesystem::path& file, std::string& bytes);
/// The file's first row is a checkpoint's mark.
bool journalFileHasCheckpoint(const std::filesystem::path& file);
/// Where the file's first step row starts (its checkpoint's size); none without a step row.
std::optional<std::uintmax_t> journalStepsOffset(const std::filesystem::path& file);

/// How reading the current file went.
struct CurrentRowsRead {
    std::size_t skipped = 0;
    std::error_code error;
    std::filesystem::path errorFile;  ///< the file `error` concerns
};
/// The current file's rows, its checkpoint first, each to `each`: what a command's start reads.
/// A current file that lacks its checkpoint while kept files exist gets it from the newest kept
/// file. `passOver` as JournalFileReader::passOver.
CurrentRowsRead readCurrentRows(const std::filesystem::path& path,
                                const std::function<void(const JournalRow&)>& each,
                                std::function<bool(std::string_view)> passOver = {});

}  // namespace quorvex
