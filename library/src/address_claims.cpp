// What a conflict probe saw of one address, judged: pure over the claims, so that the GUI tests'
// fake library judges them by the same rule.
#include <algorithm>

#include "quorvex/conflict.h"

namespace quorvex {

bool AddressClaims::conflictsWith(const MacAddress& own) const {
    if (ownAddress || heldByUnknown || !probedBy.empty()) return true;
    return std::any_of(answeredBy.begin(), answeredBy.end(),
                       [&](const MacAddress& mac) { return mac != own; });
}

bool AddressClaims::answeredByOwn(const MacAddress& own) const {
    return std::find(answeredBy.begin(), answeredBy.end(), own) != answeredBy.end();
}

}  // namespace quorvex
