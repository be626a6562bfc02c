// What an ARP session saw of one address, as the claims the conflict probe and the confirmation
// judge: one place that sorts the session's frames into held, wanted and suspicious.
#pragma once

#include <algorithm>

#include "platform/arp.h"
#include "quorvex/conflict.h"

namespace quorvex {

inline void addSessionClaims(platform::ArpSession& session, AddressClaims& claims) {
    for (const platform::ArpClaim& claim : session.claims(claims.address)) {
        std::vector<MacAddress>& list = claim.probe ? claims.probedBy : claims.answeredBy;
        if (std::find(list.begin(), list.end(), claim.hardware) == list.end()) list.push_back(claim.hardware);
    }
    const platform::ArpSession::Suspicious suspicious = session.suspicious(claims.address);
    claims.suspiciousFrames = suspicious.frames;
    claims.suspiciousSenders.assign(
        suspicious.senders.begin(),
        suspicious.senders.begin() + static_cast<std::ptrdiff_t>(std::min(
                                         suspicious.senders.size(), AddressClaims::kMaxSuspiciousSenders)));
}

}  // namespace quorvex
