// The four octet boxes of the local page: the rule every box's text obeys, and how a
// double-clicked address is split into them and joined back.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qvx::core {

/// Characters a box holds once a double-click has limited it; also what the rule and the save read.
inline constexpr int kOctetLength = 3;
/// What a box that broke the rule is set to, and the message shown then.
inline constexpr const char* kOctetReplacement = "198";
inline constexpr const char* kOctetRuleMessage = "seg >= 255";

/// The octet rule: the number the first three characters of `text` start with is at most 254
/// (no leading digits count as 0).
bool isOctetAllowed(std::string_view text);

/// A double-clicked address (at most its first 15 characters) split at each "." into at most
/// four parts of at most three characters; absent parts are empty, a fifth and later are dropped.
std::array<std::string, 4> splitOctets(std::string_view address);

/// The four boxes as an address, "%s.%s.%s.%s" of at most three characters each.
std::string joinOctets(const std::array<std::string, 4>& boxes);

}  // namespace qvx::core
