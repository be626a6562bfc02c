// What every command gets: the streams, the core operations, the PC's side, and the exit codes.
#pragma once

#include <chrono>
#include <istream>
#include <ostream>

#include "operations.h"
#include "quorvex/arp_patience.h"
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
    /// a record could not be written, standard output or the journal (what was sent was finished;
    /// a journal that cannot be opened sends nothing)
    OutputFailed = 8,
    JournalFailure = OutputFailed,
    /// a batch or undo sent some of its printers and refused the others before sending them
    /// ("N sent, M refused (not sent)"); a command refused whole ends with 3 or 4 instead
    PartlySent = 9,
    Interrupted = 130,  ///< SIGINT once sending had begun (the report of what was sent printed)
    Terminated = 143,   ///< SIGTERM once sending had begun (likewise)
};

/// Ctrl-C or SIGTERM while printers are being moved: the program is asked to stop, and stops
/// only after it has said what it sent. Before the first request nothing needs saying: the
/// signal keeps its usual effect until arm().
class StopSignal {
  public:
    virtual ~StopSignal() = default;
    /// From now on SIGINT and SIGTERM are caught and noted instead of ending the program.
    virtual void arm() = 0;
    /// The signal caught since arm(), 0 while none was.
    virtual int caught() const = 0;
};

struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal = false;
    bool errIsTerminal = false;
    StopSignal* stop = nullptr;  ///< none: signals keep their usual effect throughout
    bool outFailed = false;      ///< standard output could not be written (said once on standard error)
    bool outIsTerminal = false;  ///< what may be coloured (free --map)
};

struct Context {
    Console& console;
    CoreOperations& core;
    LocalSide local;
    JournalChoice journal;
    RunJournal* run = nullptr;  ///< the journal of the command that moves printers, if it keeps one
    /// How late an ARP answer to the address check or the confirmation still counts (--patience).
    std::chrono::milliseconds patience = kArpAnswerPatience;
};

}  // namespace quorvex::cli
