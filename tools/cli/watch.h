// Watch mode: printers are discovered every few seconds, and each one that answers from outside
// the pool gets the next free pool address (or its plan's), one move after another, until a signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "context.h"

namespace quorvex::cli {

struct WatchArgs {
    std::string pool;  ///< "A-B" or a subnet; empty: the plan's addresses
    std::string mask;
    std::string gateway;
    std::string plan;        ///< a batch file ("-": standard input); empty: none
    std::string onlyMac;     ///< hexadecimal digits the MAC starts with (separators ignored)
    std::string onlySerial;  ///< what the serial number starts with
    double every = 2.0;      ///< seconds from one discovery to the next
    std::optional<int> max;  ///< printers sent to at most by the run; none: the pool's size
    bool once = false;
    bool json = false;
    bool anyPrinter = false;  ///< --any-printer: no filter and no plan, on purpose
};

/// Moves of one printer before it is left alone: the first and two more.
inline constexpr int kWatchAttempts = 3;
/// Printers followed at once; further new ones are not followed (and said so) while it is full.
inline constexpr std::size_t kWatchTrackedPrinters = 1024;
/// Of those, printers answering from one address at most: one host answering for ever new MACs
/// cannot crowd out the printers plugged in meanwhile.
inline constexpr std::size_t kWatchPrintersPerAddress = kWatchTrackedPrinters / 2;
/// Printers moved in one round at most; the others wait for the next one. A few: printers
/// plugged in come one or two at a time, and a flood of look-alikes is then slow to feed.
inline constexpr std::size_t kWatchMovesPerRound = 8;
/// With --once, the wait between its two discoveries (a printer moves once it answered two).
inline constexpr double kWatchOnceSecondLook = 1.0;
/// Addresses a pool may hold.
inline constexpr std::uint32_t kWatchPoolAddresses = 4096;
/// Rounds a printer may be missing before it is forgotten (what it was given stays given).
inline constexpr std::uint64_t kWatchForgetAfterRounds = 30;

ExitCode runWatch(Context& context, const WatchArgs& args);

}  // namespace quorvex::cli
