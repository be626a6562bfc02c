// What a conflict probe saw of one address, judged: pure over the claims, so that the GUI tests'
// fake library judges them by the same rule.
#include <algorithm>

#include "quorvex/confirmation.h"

namespace quorvex {

bool AddressClaims::conflictsWith(const MacAddress& own) const {
    if (ownAddress || heldByUnknown || !probedBy.empty() || suspiciousFrames > 0) return true;
    return std::any_of(answeredBy.begin(), answeredBy.end(),
                       [&](const MacAddress& mac) { return mac != own; });
}

bool AddressClaims::answeredByOwn(const MacAddress& own) const {
    return std::find(answeredBy.begin(), answeredBy.end(), own) != answeredBy.end();
}

ConfirmDoubt arpDoubt(const AddressClaims& claims, const MacAddress& printer) {
    if (!claims.checked) return ConfirmDoubt::Unchecked;
    if (std::any_of(claims.answeredBy.begin(), claims.answeredBy.end(),
                    [&](const MacAddress& mac) { return mac != printer; }))
        return ConfirmDoubt::HeldByOthers;
    if (claims.suspiciousFrames > 0) return ConfirmDoubt::Suspicious;
    if (!claims.answeredByOwn(printer))
        return claims.heldByUnknown ? ConfirmDoubt::HolderUnknown : ConfirmDoubt::NoOwnAnswer;
    if (claims.conflictsWith(printer)) return ConfirmDoubt::AlsoClaimed;
    return ConfirmDoubt::None;
}

}  // namespace quorvex
