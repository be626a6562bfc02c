// What every command gets: the streams, the core operations, the PC's side, and the exit codes.
#pragma once

#include <istream>
#include <ostream>

#include "operations.h"
#include "quorvex/local_side.h"
#include "run_journal.h"

namespace quorvex::cli {

/// Exit codes of quorvex-cli; --help lists them.
enum class ExitCode : int {
    Ok = 0,              ///< everything done (and every assignment confirmed)
    Internal = 1,        ///< an unexpected fault of the program itself
    Usage = 2,           ///< unknown option, missing or extra argument
    InvalidInput = 3,    ///< a bad MAC, address, mask or batch line; an unreadable file
    AddressInUse = 4,    ///< a target address is held by a live host or another printer
    NetworkFailure = 5,  ///< the library could not do its network work
    NotConfirmed = 6,    ///< sent, but not every printer answers from its new address
    NotApplied = 7,      ///< onekey: the plan was shown but not confirmed, nothing sent
    JournalFailure = 8,  ///< the journal cannot be written: nothing sent, or rows of the moves lost
};

struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal = false;
    bool errIsTerminal = false;
};

struct Context {
    Console& console;
    CoreOperations& core;
    LocalSide local;
    JournalChoice journal;
    RunJournal* run = nullptr;  ///< the journal of the command that moves printers, if it keeps one
};

}  // namespace quorvex::cli
