// What each platform backend provides to the shared layer above it: the running system's own
// services, before any test's stand-in is put in front of them.
#pragma once

#include <string_view>
#include <system_error>

#include "platform/arp.h"
#include "platform/threads.h"
#include "quorvex/network.h"

namespace quorvex::platform {

Network& nativeNetwork();
ArpService& nativeArp();
/// Hands one trace line to the platform's debugger channel, if it has one.
void toDebugger(std::string_view line);
/// The platform's error number as an error code that words and compares it portably.
std::error_code systemErrorCode(int number);

}  // namespace quorvex::platform
