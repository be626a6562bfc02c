#include "core/PageFit.h"

#include <algorithm>

namespace qvx::core {

int fitRight(int left, int right, int pageWidth, int margin) {
    return std::max(left, std::min(right, pageWidth - margin));
}

}  // namespace qvx::core
