// What a sending tells the user about every target: the outcome word and line, the note of an
// address the probe saw held and of a printer the confirmation doubts, the printers' replies.
#pragma once

#include <string>
#include <vector>

#include "core/SendRun.h"
#include "core/Texts.h"
#include "quorvex/confirmation.h"
#include "quorvex/conflict.h"

namespace qvx::core {

/// The outcome word ("已确认").
const char* outcomeText(Outcome outcome);
/// "QVA0000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.50" (device texts).
UserText targetText(const SendTarget& target);
/// "QVA0000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.50  已确认（note）"
UserText outcomeLine(const TargetResult& result);

/// Why an address that a probe saw claimed may not be given to `mac`.
std::string heldText(const quorvex::AddressClaims& claims, const quorvex::MacAddress& mac);
/// Why a printer sent is not confirmed, for its outcome line.
std::string doubtText(const quorvex::TargetConfirmation& confirmation, const quorvex::MacAddress& mac);

/// The message of a batch: every non-empty reply (device texts), in order, one per line.
UserText batchMessage(const std::vector<std::string>& replies);

}  // namespace qvx::core
