// The map of the PC's subnet as free --map prints it: one character per address, as text or
// JSON. The states are the core's (quorvex::mapAddresses); this only names and colours them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "quorvex/address_map.h"

namespace quorvex::cli {

/// Addresses a row of the map holds.
inline constexpr std::size_t kMapRowLength = 32;

/// The character of a state: '.' free, 'h' host, 'P' printer, 'R' reserved, '@' this PC,
/// 'G' gateway, '#' network or broadcast, '-' outside --range, '?' not scanned.
char addressStateLetter(AddressState state);

/// The subnet's heading, a row per 32 addresses (the row's first address, then its characters
/// in groups of 8), then a legend of the states shown with their counts. `colour`: each run of
/// one state in its ANSI colour, reset at the end of the row.
std::string addressMapText(const AddressMap& map, bool colour);

/// Colours only on a terminal and never when NO_COLOR is set (to anything but the empty text).
bool mapInColour(bool outIsTerminal, const char* noColor);

/// {"subnet": "203.0.113.0/24", "addresses": [{"address", "state", "mac", "serial", "since"}]},
/// the who-fields only where the state names someone.
nlohmann::json addressMapJson(const AddressMap& map);

}  // namespace quorvex::cli
