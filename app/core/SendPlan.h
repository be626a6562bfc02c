// The plan a sending of several printers shows before anything leaves (one-key, the local page's
// batch): what is to be set, by new address, each line with the mask and gateway it takes, then
// what is left out and why; it ends in the question 确定发送吗？ (取消 the default).
#pragma once

#include <optional>

#include "core/SendRun.h"
#include "core/Texts.h"
#include "quorvex/local_side.h"

namespace qvx::core {

inline constexpr const char* kBatchPlanHeading = "批量设置将设置以下打印机：";
inline constexpr const char* kMaskLabel = "掩码";
inline constexpr const char* kGatewayLabel = "网关";

/// "QVA0000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.50  掩码 255.255.255.0  网关 203.0.113.1"
/// (mask and gateway "?" when the adapter has none).
UserText planLine(const SendTarget& target, const std::optional<quorvex::LocalInterface>& local);

/// The plan of `run` (checked): under `heading` what passed, sorted by new address; then under
/// 以下打印机不设置： `leftOut` and what the rules refused; then `notes`. Ends in kOneKeyQuestion, or
/// in kOneKeyNothing when nothing passed.
UserText planQuestion(const SendRun& run, const char* heading, const UserText& leftOut, const UserText& notes,
                      const std::optional<quorvex::LocalInterface>& local);

}  // namespace qvx::core
