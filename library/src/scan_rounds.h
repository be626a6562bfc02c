// The core scan's rounds on a backend that asks single questions: one thread asks every address,
// as many times as what the link has shown calls for.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "platform/arp.h"
#include "scan_run.h"

namespace quorvex {

/// What a silent address is asked before it is listed.
struct QuestionPlan {
    int questions = 0;
    std::chrono::milliseconds spacing{};  ///< from one question to the next, at least
    /// Listed once the patience has passed after its last question too, not only after its first:
    /// a host that answers late is then waited for after each of them.
    bool patienceAfterEach = false;
};

/// While no answer has gone missing on the link: four questions spread over the patience. A host
/// that answers, however late within the patience, is heard from; four chances cover loss too
/// rare to show.
QuestionPlan quietLinkPlan();
/// Once an answer went missing: twelve questions 150 ms apart, each waited for with the whole
/// patience; with a share p of frames lost at random a host, quick or late, is missed with
/// (1-(1-p)^2)^12, 5e-6 at p = 0.2, which a /22 of a thousand live hosts can afford.
QuestionPlan lossyLinkPlan();

/// Whether a host first heard from at `heardAt`, asked at the times `asked` (in order), shows an
/// answer gone missing: it answered one of its later questions at once, not its first. A host
/// that answers late (its first answer not at once after any question) shows nothing; when the
/// time it was heard is not known, taking more than one question counts as missing.
bool answerWentMissing(std::span<const Clock::TimePoint> asked, std::optional<Clock::TimePoint> heardAt);

/// Asks the targets in rounds from this thread, every frame in its slot of the session's pacer:
/// each address when its turn comes, until it has been heard from (then never again) or it has
/// had its plan's questions and patience; the plan is the quiet link's until an answer goes
/// missing, then the lossy link's for every address not heard from, those already listed
/// included. An address whose sends have failed for the patience ends without a verdict.
ProbeOutcome askInRounds(Clock& clock, platform::ArpSession& session, const std::vector<Ipv4Address>& targets,
                         Progress& progress);

}  // namespace quorvex
