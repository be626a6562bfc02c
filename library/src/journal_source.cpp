#include "quorvex/journal_source.h"

#include <algorithm>

namespace quorvex {

namespace {

// 20261217T141043Z-3f9a2c: the time (16 characters), a dash, the random part.
constexpr std::size_t kRunTimeLength = 16;

bool plainWord(std::string_view text) {
    return !text.empty() && text.size() <= 16 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

}  // namespace

JournalSource journalSource(const JournalRow& row) {
    if (row.command == "undo") return JournalSource::Undo;
    if (row.face != "desktop") return JournalSource::Command;
    if (row.command == "batch") return JournalSource::DesktopBatch;
    if (row.command == "onekey") return JournalSource::DesktopOneKey;
    if (row.command == "manual") return JournalSource::DesktopManual;
    return JournalSource::Desktop;
}

std::string journalCommandWord(const JournalRow& row) {
    return plainWord(row.command) ? row.command : std::string();
}

std::string journalShortRun(std::string_view run) {
    if (run.size() > kRunTimeLength + 1 && run[8] == 'T' && run[kRunTimeLength - 1] == 'Z' &&
        run[kRunTimeLength] == '-')
        return std::string(run.substr(kRunTimeLength + 1));
    return std::string(run);
}

bool journalRunMatches(std::string_view run, std::string_view wanted) {
    if (run == wanted) return true;
    return !wanted.empty() && wanted.size() < run.size() && journalShortRun(run) == wanted;
}

}  // namespace quorvex
