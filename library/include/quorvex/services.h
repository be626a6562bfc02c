// What every operation reaches the system through: the sockets and the PC's adapter, the clock,
// ARP and threads. The running system's by default; a test passes its own.
#pragma once

#include "quorvex/export.h"
#include "quorvex/network.h"

namespace quorvex {
namespace platform {
// Known to the library and to in-process tests (platform/arp.h, platform/threads.h); callers of
// the core API only pass them along.
class ArpService;
class ThreadService;
}  // namespace platform

/// One set of services for one operation. The objects must outlive the call.
struct Services {
    Network& network;
    Clock& clock;
    platform::ArpService& arp;
    platform::ThreadService& threads;
};

/// The running system's services (process-wide, thread-safe).
QUORVEX_CORE_API const Services& systemServices();

}  // namespace quorvex
