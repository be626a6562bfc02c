// The address rules as the pages apply them: one check of an address with its mask and gateway
// (given, or the adapter's) against the PC's adapter, and the broken rule in the user's words.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Batch.h"
#include "quorvex/address_rules.h"

namespace qvx::core {

/// The field of the manual dialog a refusal is about.
enum class InputField { Address, Gateway, Mask };

struct AddressRefusal {
    InputField field = InputField::Address;
    std::string text;  ///< program text, a whole sentence
};

/// The broken rule as a sentence ("198.51.100.0 是网段 198.51.100.0/24 的网络地址。").
std::string addressProblemText(const quorvex::AddressProblem& problem);

/// Checks `address` with `mask` and `gateway` (texts as typed; none: the adapter's) against
/// `local` (none: no adapter was found) and the PC's own addresses. None when it may be sent.
std::optional<AddressRefusal> checkAddressText(std::string_view address, std::optional<std::string_view> mask,
                                               std::optional<std::string_view> gateway,
                                               const std::optional<quorvex::LocalInterface>& local,
                                               std::span<const quorvex::Ipv4Address> ownAddresses);

/// The manual dialog's input: all three given and none "0.0.0.0" (else "输入参数不合法" naming
/// the first missing of gateway, address, mask), then the address rules with the given mask and
/// gateway. None when it may be sent.
std::optional<AddressRefusal> manualInputRefusal(std::string_view gateway, std::string_view ip,
                                                 std::string_view mask,
                                                 const std::optional<quorvex::LocalInterface>& local,
                                                 std::span<const quorvex::Ipv4Address> ownAddresses);

/// Whether the local page may save the four boxes for `row` (of `rowCount`, MAC text `mac`): a
/// row is chosen and has a MAC, no box is empty, the address passes the rules with the adapter's
/// mask and gateway, and no other slot of `table` holds it. None when it may, else the message.
std::optional<std::string> saveProblem(int row, int rowCount, std::string_view mac,
                                       const std::array<std::string, 4>& boxes, const BatchTable& table,
                                       const std::optional<quorvex::LocalInterface>& local,
                                       std::span<const quorvex::Ipv4Address> ownAddresses);

}  // namespace qvx::core
