// The steps of one sending of the pages (batch, one-key, manual input) from plan to outcome: every
// target checked by the address rules, then probed for a holder, sent, and confirmed as the command
// line does (a search finds the printer at its new address, and ARP for the address is answered by
// the printer's hardware address alone). Every target ends with one outcome line (OutcomeText);
// SendSequence runs the steps in order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/PageServices.h"
#include "core/Records.h"
#include "core/Texts.h"
#include "quorvex/reservations.h"

namespace qvx::core {

/// A printer and the address it is to take; texts as the list shows them (device texts).
struct SendTarget {
    std::string serial;
    std::string mac;
    std::string oldAddress;
    std::string newAddress;
};

enum class Outcome { Confirmed, RepliedNotConfirmed, NoReply, NotSent };

struct TargetResult {
    SendTarget target;
    Outcome outcome = Outcome::NotSent;
    std::string note;                  ///< program text: why it was not sent, or what the confirmation saw
    std::vector<std::string> replies;  ///< every distinct reply that names its MAC
    bool passed = false;               ///< the rules and the probe let it through (so far)
    bool unchecked = false;            ///< the probe could not ask for its address
};

/// Mask and gateway as typed in the manual dialog; a run without them takes the adapter's.
struct GivenParams {
    std::string gateway;
    std::string mask;
};

class SendRun {
  public:
    /// `known`: the printers the page's list shows (an address one of them holds is taken).
    SendRun(std::vector<SendTarget> targets, std::optional<GivenParams> params = std::nullopt,
            std::vector<PrinterFields> known = {});

    /// The address rules, the MAC rule and the record's reservations (an address kept for another
    /// printer) for every target; a refused target is not sent.
    void check(PageServices& services);
    /// Asks ARP for every target that passed, all at once; a held address is not sent.
    void probe(PageServices& services);
    /// What the probe could not check, as a question whether to send anyway; none when all
    /// were checked.
    std::optional<UserText> uncheckedQuestion() const;
    /// The user chose not to send what could not be checked.
    void leaveUnchecked();
    /// The journal could not record the batch: what passed is not sent, with `note` (it stays
    /// passed, so the journal calls it not sent rather than refused).
    void holdBack(const std::string& note);
    bool anyToSend() const;
    /// Sends what passed in one batch; the library's result (nothing sent when negative).
    int send(PageServices& services);
    /// Confirms every printer sent (the core's confirmation: found at its new address, which ARP
    /// shows held by its own hardware address alone).
    void confirm(PageServices& services);

    /// One line per target, then the printers' reply texts.
    UserText report() const;
    const std::vector<TargetResult>& results() const { return m_results; }
    int sendResult() const { return m_sendResult; }
    /// The mask and gateway typed in; none: the adapter's.
    const std::optional<GivenParams>& params() const { return m_params; }

  private:
    void refuse(TargetResult& result, std::string note);
    /// Why target `i` (printer `mac`) may not take its address, or none.
    std::optional<std::string> takenFor(std::size_t i, const quorvex::MacAddress& mac,
                                        const quorvex::ReservationsRead& record) const;

    std::vector<TargetResult> m_results;
    std::optional<GivenParams> m_params;
    std::vector<PrinterFields> m_known;
    std::vector<std::string> m_replies;
    std::string m_uncheckedReason;
    int m_sendResult = 0;
};

/// The new addresses of the targets that were sent (no longer free).
std::vector<std::string> sentAddresses(const std::vector<TargetResult>& results);

}  // namespace qvx::core
