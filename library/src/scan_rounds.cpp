// The core scan's rounds: the first question to every address back to back, so that the last
// address's patience starts as early as the frame rate allows; then each address's further
// questions at its own times, by what the link has shown.
#include "scan_rounds.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace quorvex {
namespace {

using namespace std::chrono_literals;

/// The shortest time between two questions to one address.
constexpr std::chrono::milliseconds kRequestInterval = 150ms;
/// An answer this soon after a question is taken as its answer: hosts that answer at once do
/// so within a few milliseconds, even on a busy machine.
constexpr std::chrono::milliseconds kPromptAnswer = 25ms;
/// A question's time is read once its send has returned, and its answer may be read before
/// that (on a virtual link the answer can come back within the send): an answer this much
/// before the time noted still counts as that question's.
constexpr std::chrono::milliseconds kSendTook = 10ms;
constexpr int kQuietQuestions = 4;
constexpr int kLossyQuestions = 12;
/// Failed sends are retried; when none has gone out by then the probe gives up without a verdict.
constexpr std::chrono::milliseconds kGiveUpAfter = platform::kArpPatience;

struct RoundProbe {
    Ipv4Address address;
    std::vector<Clock::TimePoint> asked;           ///< when its questions went out
    std::optional<Clock::TimePoint> failingSince;  ///< its first failed send since the last that went out
    bool counted = false;                          ///< the progress has counted it settled
};

class Rounds {
  public:
    Rounds(Clock& clock, platform::ArpSession& session, Progress& progress,
           const std::vector<Ipv4Address>& targets)
        : m_clock(clock), m_session(session), m_progress(progress) {
        m_probes.reserve(targets.size());
        for (const Ipv4Address& address : targets)
            m_probes.push_back(RoundProbe{address, {}, std::nullopt, false});
        m_outcome.inAll = static_cast<int>(targets.size());
    }

    ProbeOutcome run() {
        for (std::size_t i = 0; i < m_probes.size(); ++i)
            m_due.push({Clock::TimePoint{}, i});  // in the targets' order
        while (!m_due.empty()) {
            const auto [at, index] = m_due.top();
            if (at > m_clock.now()) {
                m_clock.sleepUntil(at);
                continue;
            }
            m_due.pop();
            if (const std::optional<Clock::TimePoint> next = visit(index)) m_due.push({*next, index});
            if (m_lossSeen && !m_lossy) becomeLossy();
        }
        for (const std::size_t index : m_listed)
            m_outcome.unanswered.push_back(m_probes[index].address);
        return std::move(m_outcome);
    }

  private:
    using Due = std::pair<Clock::TimePoint, std::size_t>;

    const QuestionPlan& plan() const { return m_lossy ? m_lossyPlan : m_quietPlan; }

    Clock::TimePoint verdictAt(const RoundProbe& probe) const {
        if (plan().patienceAfterEach) return probe.asked.back() + platform::kArpPatience;
        // the last question's quick answer is waited for too
        return std::max(probe.asked.front() + platform::kArpPatience, probe.asked.back() + kRequestInterval);
    }

    void settled(RoundProbe& probe) {
        if (!probe.counted) m_progress.settled();
        probe.counted = true;
    }

    /// One turn of an address: heard, listed, given up (none), or when its next turn is.
    std::optional<Clock::TimePoint> visit(std::size_t index) {
        RoundProbe& probe = m_probes[index];
        if (m_session.heard(probe.address)) {
            if (!m_lossy && answerWentMissing(probe.asked, m_session.heardAt(probe.address)))
                m_lossSeen = true;
            settled(probe);
            return std::nullopt;
        }
        const Clock::TimePoint now = m_clock.now();
        const bool allAsked = static_cast<int>(probe.asked.size()) >= plan().questions;
        if (allAsked && now >= verdictAt(probe)) {
            m_listed.push_back(index);
            settled(probe);
            return std::nullopt;
        }
        if (probe.failingSince && now >= *probe.failingSince + kGiveUpAfter) {
            ++m_outcome.notSent;
            settled(probe);
            return std::nullopt;
        }
        if (allAsked) return verdictAt(probe);
        const bool sent = m_session.ask(probe.address, platform::ArpQuestionKind::Request);
        const Clock::TimePoint sentAt = m_clock.now();  // after the wait for the pacer's slot
        if (!sent) {
            if (!probe.failingSince) probe.failingSince = now;
            return sentAt + kRequestInterval;
        }
        ++m_outcome.framesSent;
        probe.asked.push_back(sentAt);
        probe.failingSince.reset();
        if (static_cast<int>(probe.asked.size()) >= plan().questions) return verdictAt(probe);
        return sentAt + plan().spacing;
    }

    /// Every address not heard from is asked on under the lossy link's plan, those listed
    /// meanwhile again too.
    void becomeLossy() {
        m_lossy = true;
        std::vector<Due> pending;
        for (; !m_due.empty(); m_due.pop())
            pending.push_back(m_due.top());
        for (const std::size_t index : m_listed)
            pending.push_back({Clock::TimePoint{}, index});
        m_listed.clear();
        for (auto& [at, index] : pending) {
            const RoundProbe& probe = m_probes[index];
            if (!probe.asked.empty()) at = std::min(at, probe.asked.back() + plan().spacing);
            m_due.push({at, index});
        }
    }

    Clock& m_clock;
    platform::ArpSession& m_session;
    Progress& m_progress;
    const QuestionPlan m_quietPlan = quietLinkPlan();
    const QuestionPlan m_lossyPlan = lossyLinkPlan();
    std::vector<RoundProbe> m_probes;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> m_due;  ///< the earliest turn first
    std::vector<std::size_t> m_listed;                                    ///< in the order their probes ended
    ProbeOutcome m_outcome;
    bool m_lossSeen = false;
    bool m_lossy = false;
};

}  // namespace

QuestionPlan quietLinkPlan() {
    return {kQuietQuestions, std::max(kRequestInterval, platform::kArpPatience / kQuietQuestions), false};
}

QuestionPlan lossyLinkPlan() {
    return {kLossyQuestions, kRequestInterval, true};
}

bool answerWentMissing(std::span<const Clock::TimePoint> asked, std::optional<Clock::TimePoint> heardAt) {
    if (asked.size() < 2) return false;
    if (!heardAt) return true;
    if (*heardAt <= asked.front() + kPromptAnswer) return false;  // its first question, answered at once
    return std::any_of(asked.begin() + 1, asked.end(), [&](const Clock::TimePoint question) {
        return question - kSendTook <= *heardAt && *heardAt <= question + kPromptAnswer;
    });
}

ProbeOutcome askInRounds(Clock& clock, platform::ArpSession& session, const std::vector<Ipv4Address>& targets,
                         Progress& progress) {
    return Rounds(clock, session, progress, targets).run();
}

}  // namespace quorvex
