// The manual input of the other page: one printer, with the address, mask and gateway typed in
// its dialog.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/AddressCheck.h"
#include "core/PageServices.h"
#include "core/Records.h"
#include "core/SendRun.h"
#include "quorvex/local_side.h"

namespace qvx::core {

/// The manual input is taken only when gateway, address and mask are all given and none is
/// "0.0.0.0" (what an address control left blank reads).
bool isValidManualInput(std::string_view gateway, std::string_view ip, std::string_view mask);

/// The manual dialog's input: all three given and none "0.0.0.0" (else "输入参数不合法" naming
/// the first missing of gateway, address, mask), then the address rules with the given mask and
/// gateway. None when it may be sent.
std::optional<AddressRefusal> manualInputRefusal(std::string_view gateway, std::string_view ip,
                                                 std::string_view mask,
                                                 const std::optional<quorvex::LocalInterface>& local,
                                                 std::span<const quorvex::Ipv4Address> ownAddresses);

/// `target` sent with the mask and gateway typed in (runSend, with `known` as the printers the
/// list shows); true when it was sent (else the dialog comes back).
bool runManualInput(PageUi& ui, PageServices& services, const SendTarget& target, GivenParams params,
                    const std::vector<PrinterFields>& known);

}  // namespace qvx::core
