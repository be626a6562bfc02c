// Which ARP the operations that ask it use (the free-address scan, the conflict probes), and the
// frame rate they keep to: shared by the operations and the platform layer below them.
#pragma once

#include <string_view>

#include "quorvex/export.h"

namespace quorvex {

enum class ArpBackend {
    Automatic,        ///< the library's own requests where the process may send them, else the system's
    RawSocket,        ///< ARP requests the library writes itself on the PC's interface (privileged)
    KernelNeighbour,  ///< the operating system's own address resolution (no privilege needed)
};

/// "raw", "kernel" or "auto": the backend's name in reports and on command lines.
QUORVEX_CORE_API std::string_view backendName(ArpBackend backend);

/// ARP frames a second a scan or a conflict probe sends at most: below the broadcast limit that
/// access switches commonly police (about 1,500 frames a second), past which they may shut the port.
inline constexpr int kDefaultArpFrameRate = 1500;

}  // namespace quorvex
