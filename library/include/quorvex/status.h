// Results of the core operations; the numbers are the exported class's result codes.
#pragma once

#include <string_view>

#include "quorvex/export.h"

namespace quorvex {

enum class Status : int {
    Ok = 0,
    StartupFailed = -1,
    SocketFailed = -2,
    BroadcastFailed = -3,
    BindFailed = -4,
    SendFailed = -5,
    NoLocalAddress = -7,
    /// The core scan's plan probes nothing (see ScanProblem); the exported class never returns it.
    NothingToScan = -8,
};

/// A short English phrase for the failing step ("could not bind the local port").
QUORVEX_CORE_API std::string_view describe(Status status);

}  // namespace quorvex
