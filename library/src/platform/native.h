// What each platform backend provides to the shared layer above it: the running system's own
// services, which systemServices() bundles.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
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
/// What a try for the machine-wide lock met.
struct MachineLockReport {
    bool busy = false;      ///< another process held it throughout the wait
    std::error_code error;  ///< the system's reason it could not be taken
    std::string place;      ///< where the lock lives (a file, a mutex's name)
    std::string refusal;    ///< what is wrong with that place, in words; empty: nothing
    int holder = 0;         ///< the process that holds it, where the system tells; 0: unknown
};
/// The machine-wide lock `name`, waited for up to `wait`: a hold that releases it when it goes,
/// or none with the report saying why.
std::shared_ptr<void> lockMachineWide(std::string_view name, std::chrono::milliseconds wait,
                                      MachineLockReport& report);

}  // namespace quorvex::platform
