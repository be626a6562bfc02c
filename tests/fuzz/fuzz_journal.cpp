// The journal as the history, undo and watch read it back: any bytes in the file (a torn write,
// a hand edit, another program's lines). Reading never faults, and a row it reads writes back as
// one line that reads as the same row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvex/journal.h"

using namespace quorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JournalReadResult read;
    parseJournalText(text, read);
    for (const JournalRow& row : read.rows) {
        const std::string line = journalLine(row);
        if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
        const std::optional<JournalRow> again =
            parseJournalLine(std::string_view(line).substr(0, line.size() - 1));
        if (!again || journalLine(*again) != line) std::abort();
    }
    (void)journalEntries(read.rows);
    return 0;
}
