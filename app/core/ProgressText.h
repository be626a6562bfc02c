// The wait popup's progress line, as plain text for any front-end.
#pragma once

#include <string>

namespace qvx::core {

/// "已完成 ENDED/TOTAL" (UTF-8): how many of the scan's probes have ended. Values outside
/// 0..total are clamped, so a late or stray report never shows more than all.
std::string progressText(int ended, int total);

}  // namespace qvx::core
