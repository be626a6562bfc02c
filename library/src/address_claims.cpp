// What a conflict probe saw of one address, judged, and a confirmation's outcome settled: pure, so
// that the GUI tests' fake library judges them by the same rules.
#include <algorithm>

#include "quorvex/confirmation.h"

namespace quorvex {

bool AddressClaims::conflictsWith(const MacAddress& own) const {
    if (ownAddress || heldByUnknown || !probedBy.empty() || suspiciousFrames > 0) return true;
    if (tableEntry && *tableEntry != own) return true;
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
        return claims.heldByUnknown || (claims.tableEntry && *claims.tableEntry != printer)
                   ? ConfirmDoubt::HolderUnknown
                   : ConfirmDoubt::NoOwnAnswer;
    if (claims.conflictsWith(printer)) return ConfirmDoubt::AlsoClaimed;
    return ConfirmDoubt::None;
}

void judgeByProbe(std::vector<TargetConfirmation>& into, const std::vector<ConfirmTarget>& targets,
                  const std::vector<std::size_t>& asked, const ConflictProbeResult& probed) {
    for (std::size_t k = 0; k < asked.size(); ++k) {
        TargetConfirmation& confirmation = into[asked[k]];
        if (probed.status != Status::Ok || k >= probed.addresses.size()) {
            confirmation.doubt = ConfirmDoubt::ArpFailed;
            continue;
        }
        confirmation.claims = probed.addresses[k];
        confirmation.doubt = arpDoubt(confirmation.claims, targets[asked[k]].mac);
    }
}

void settleConfirmation(TargetConfirmation& confirmation, const ConfirmTarget& target, bool found,
                        bool replied) {
    if (!target.sent) {
        confirmation.outcome = ConfirmOutcome::NotSent;
        return;
    }
    if (!found && confirmation.doubt == ConfirmDoubt::None)
        confirmation.doubt = confirmation.answersFrom ? ConfirmDoubt::Elsewhere : ConfirmDoubt::NotFound;
    confirmation.outcome = confirmation.doubt == ConfirmDoubt::None ? ConfirmOutcome::Confirmed
                           : replied                                ? ConfirmOutcome::RepliedNotConfirmed
                                                                    : ConfirmOutcome::NoAnswer;
}

}  // namespace quorvex
