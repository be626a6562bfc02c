// The address rules as the pages apply them: one check of an address with its mask and gateway
// (given, or the adapter's) against the PC's adapter, and the broken rule in the user's words. The
// local page's save, the manual input and every sending check with it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvex/address_rules.h"

namespace qvx::core {

/// The field of the manual dialog a refusal is about.
enum class InputField { Address, Gateway, Mask };

struct AddressRefusal {
    InputField field = InputField::Address;
    std::string text;  ///< program text, a whole sentence
};

/// The field's name as a refusal says it ("网关").
const char* fieldName(InputField field);

/// The broken rule as a sentence ("198.51.100.0 是网段 198.51.100.0/24 的网络地址。").
std::string addressProblemText(const quorvex::AddressProblem& problem);

/// Checks `address` with `mask` and `gateway` (texts as typed; none: the adapter's) against
/// `local` (none: no adapter was found) and the PC's own addresses. None when it may be sent.
std::optional<AddressRefusal> checkAddressText(std::string_view address, std::optional<std::string_view> mask,
                                               std::optional<std::string_view> gateway,
                                               const std::optional<quorvex::LocalInterface>& local,
                                               std::span<const quorvex::Ipv4Address> ownAddresses);

}  // namespace qvx::core
