#include "core/ProgressText.h"

#include <algorithm>

namespace qvx::core {

std::string progressText(int ended, int total) {
    total = std::max(total, 0);
    return "已完成 " + std::to_string(std::clamp(ended, 0, total)) + "/" + std::to_string(total);
}

}  // namespace qvx::core
