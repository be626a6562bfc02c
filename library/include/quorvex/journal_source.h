// What made a journal row, and the run id as people read and type it: one rule every face shows
// in its own words (the command line's history, the desktop programs' 操作记录).
#pragma once

#include <string>
#include <string_view>

#include "quorvex/export.h"
#include "quorvex/journal.h"

namespace quorvex {

/// What made a move.
enum class JournalSource {
    DesktopBatch,   ///< the desktop program's 批量设置打印机
    DesktopOneKey,  ///< its 一键配网
    DesktopManual,  ///< its 手动输入
    Desktop,        ///< another step of the desktop program (a search's sighting, a release)
    Command,        ///< a command of quorvex-cli (assign, batch, onekey, watch, ...)
    Undo,           ///< an undo, which moves a run's printers back
};

/// From the row's face and command fields; an undo is an undo whichever face ran it.
QUORVEX_CORE_API JournalSource journalSource(const JournalRow& row);

/// The row's command when it is a plain word (letters, digits, '-', '_', at most 16), else empty:
/// what a face may show of it as it stands.
QUORVEX_CORE_API std::string journalCommandWord(const JournalRow& row);

/// The short form of a run id: its random part ("3f9a2c" of 20261217T141043Z-3f9a2c), since the
/// time stands in the row already. A run id of another form is given back whole.
QUORVEX_CORE_API std::string journalShortRun(std::string_view run);

/// Whether `run` is the run `wanted` names: the whole id, or its short form.
QUORVEX_CORE_API bool journalRunMatches(std::string_view run, std::string_view wanted);

}  // namespace quorvex
