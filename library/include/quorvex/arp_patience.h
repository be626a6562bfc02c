// How late an ARP answer may come and still count: one patience for the conflict probe before
// an address is given and for the confirmation after it.
#pragma once

#include <chrono>

namespace quorvex {

/// An answer up to this late to any question of the probe or the confirmation is heard: a device
/// waking from power saving, a busy bridge. What it buys: a host that holds an address and
/// answers within it is never handed the address again; a slower one is missed (a network of
/// slow hosts raises it, quorvex-cli --patience). Each wait adds kArpPatienceMargin for the
/// frames' way out and back.
inline constexpr std::chrono::milliseconds kArpAnswerPatience{1200};
inline constexpr std::chrono::milliseconds kArpPatienceMargin{100};
/// The bounds a patience given by a user keeps to.
inline constexpr std::chrono::milliseconds kArpPatienceMin{500};
inline constexpr std::chrono::milliseconds kArpPatienceMax{10000};

/// How long the last question of a probe, or a confirmation's questions, are waited for.
constexpr std::chrono::milliseconds arpWaitFor(std::chrono::milliseconds patience) {
    return patience + kArpPatienceMargin;
}

}  // namespace quorvex
