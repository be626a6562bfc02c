// How the program names one of the PC's adapters, in the 网卡 menu and in the title bar.
#pragma once

#include <optional>
#include <string>

#include "quorvex/local_side.h"

namespace qvx::core {

/// "eth0  203.0.113.10/24": the adapter's name, its address and prefix.
std::string adapterLabel(const quorvex::Adapter& adapter);

/// The window title with the adapter in use: "TITLE — 网卡 eth0  203.0.113.10/24"; the title
/// alone when no adapter is known.
std::string titleWithAdapter(const std::string& title, const std::optional<quorvex::Adapter>& inUse);

}  // namespace qvx::core
