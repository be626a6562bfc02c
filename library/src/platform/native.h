// What each platform backend provides to the shared layer above it: the running system's own
// services, which systemServices() bundles.
#pragma once

#include <cstdio>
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
/// `path` opened for appending when it is, or becomes, a regular file; null for anything else
/// (a FIFO, a device, a directory), and the open never blocks.
std::FILE* openRegularFileToAppend(const char* path);
/// The platform's error number as an error code that words and compares it portably.
std::error_code systemErrorCode(int number);

}  // namespace quorvex::platform
