// How the program names one of the PC's adapters, in the 网卡 menu and in the title bar.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorvex/local_side.h"

namespace qvx::core {

/// The 网卡 menu's one item when the PC has no adapter to choose.
inline constexpr const char* kNoAdapter = "（本机没有可用的IPv4网卡）";

/// The listed adapter the operations use, given the adapter the library found for the current
/// choice; none when it found none or it is not in the list.
std::optional<quorvex::Adapter> adapterInUse(const std::vector<quorvex::Adapter>& adapters,
                                             const std::optional<quorvex::LocalInterface>& found);

/// The adapter chosen in an earlier run, when the PC still has it: the same adapter with the same
/// address; failing that the adapter of that name (its address may have changed since); none
/// when the PC lacks it (the library's own choice holds then).
std::optional<quorvex::Adapter> rememberedAdapter(const std::vector<quorvex::Adapter>& adapters,
                                                  const std::string& name,
                                                  const std::optional<quorvex::Ipv4Address>& address);

/// "eth0  203.0.113.10/24": the adapter's name, its address and prefix.
std::string adapterLabel(const quorvex::Adapter& adapter);

/// The window title with the adapter in use: "TITLE — 网卡 eth0  203.0.113.10/24"; the title
/// alone when no adapter is known.
std::string titleWithAdapter(const std::string& title, const std::optional<quorvex::Adapter>& inUse);

}  // namespace qvx::core
