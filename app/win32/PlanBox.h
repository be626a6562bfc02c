// The plan of a batch or of one-key, asked before anything is sent: a box as wide as the plan's
// widest line (so no line wraps in the middle of an entry), captioned as the program's message
// boxes are, with 确定 and 取消 (取消 the default).
#pragma once

#include <windows.h>

#include <string>

namespace qvx::win32 {

/// Asks `plan` modally over `owner`; true for 确定.
bool askPlan(HWND owner, const std::wstring& plan);

}  // namespace qvx::win32
