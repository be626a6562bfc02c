// Confirming assignments: a printer counts as moved when it answers discovery from its new
// address and ARP for that address is answered by the printer's own hardware address. The
// confirmation ends as soon as every printer is known, not after fixed windows.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "quorvex/arp_backend.h"
#include "quorvex/arp_patience.h"
#include "quorvex/conflict.h"
#include "quorvex/discovery.h"
#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/network.h"
#include "quorvex/services.h"
#include "quorvex/status.h"

namespace quorvex {

enum class ConfirmOutcome { Confirmed, RepliedNotConfirmed, NoAnswer, NotSent };

/// Why a printer that was sent is not confirmed; None when it is.
enum class ConfirmDoubt {
    None,
    NotFound,         ///< it did not answer discovery
    Elsewhere,        ///< it answers from another address (`answersFrom`)
    Unchecked,        ///< its new address is off the PC's network and raw ARP is not available
    HeldByOthers,     ///< other hardware addresses answer ARP for the new address
    Suspicious,       ///< ARP frames for the new address came with an Ethernet source other than their sender
    HolderUnknown,    ///< held, but by which hardware address cannot be told without raw ARP
    NoOwnAnswer,      ///< no ARP answer for the new address came from the printer's hardware address
    AlsoClaimed,      ///< another host probes for the new address too
    ArpFailed,        ///< ARP could not be asked
    DiscoveryFailed,  ///< the discovery could not run (the result's status says why)
};

/// What ARP shows of a printer's new address: None only when the printer's own hardware address,
/// and no other, answered for it, and no frame for it was suspicious.
QUORVEX_CORE_API ConfirmDoubt arpDoubt(const AddressClaims& claims, const MacAddress& printer);

/// One printer of the batch: its MAC, the address it was sent, and what the sending gave.
struct ConfirmTarget {
    MacAddress mac;
    Ipv4Address address;
    bool sent = true;      ///< false: not confirmed, only listed as not sent
    bool replied = false;  ///< a reply naming its MAC came back
};

struct TargetConfirmation {
    ConfirmOutcome outcome = ConfirmOutcome::NotSent;
    ConfirmDoubt doubt = ConfirmDoubt::None;
    std::string macText;  ///< the MAC text of its first discovery answer; empty when none came
    std::optional<Ipv4Address> answersFrom;  ///< where it answers discovery from
    AddressClaims claims;                    ///< what ARP saw of the new address, when it was asked
};

/// Settles one target's outcome from what was seen: not sent; else confirmed when nothing is in
/// doubt, a printer not `found` at its new address being NotFound or Elsewhere; else replied or
/// not as `replied` says.
QUORVEX_CORE_API void settleConfirmation(TargetConfirmation& confirmation, const ConfirmTarget& target,
                                         bool found, bool replied);

/// Judges the targets `asked` (indices into `targets` and `into`, in the order of the probe's
/// addresses) by a conflict probe of their new addresses; ArpFailed when the probe did not run.
QUORVEX_CORE_API void judgeByProbe(std::vector<TargetConfirmation>& into,
                                   const std::vector<ConfirmTarget>& targets,
                                   const std::vector<std::size_t>& asked, const ConflictProbeResult& probed);

struct ConfirmationOptions {
    LocalSide local;
    ArpBackend backend = ArpBackend::Automatic;
    std::uint16_t devicePort = kDevicePort;
    /// Discovery requests at most; a printer not yet at its new address is looked for again.
    int rounds = 3;
    int copies = 3;
    /// How long a round waits for printers still missing before the next request.
    std::chrono::milliseconds roundWindow = kListeningWindow;
    /// ARP questions for a printer's new address this far apart, for at most `arpPatience` (see
    /// kArpAnswerPatience). The verdict is kept open until the printer itself answers.
    std::chrono::milliseconds arpSpacing{250};
    std::chrono::milliseconds arpPatience{arpWaitFor(kArpAnswerPatience)};
    int frameRate = kDefaultArpFrameRate;
    /// A discovery port another program holds is tried again this long.
    std::chrono::milliseconds busyPortWait{5000};
    std::chrono::milliseconds busyPortRetry{250};
    /// Before a further round: sends again the given targets (indices) that neither replied nor
    /// were found, at most `maxResends` times; returns the indices whose resend got a reply.
    std::function<std::vector<std::size_t>(const std::vector<std::size_t>&)> resend;
    int maxResends = 2;
};

struct ConfirmationResult {
    /// Ok, or the failure of the discovery (then every sent target's doubt is DiscoveryFailed).
    Status status = Status::Ok;
    std::error_code systemError;
    LocalInterface local;
    ListenReport listening;
    std::vector<TargetConfirmation> targets;  ///< one per target, in the order given
    int rounds = 0;                           ///< discovery requests sent
    int resends = 0;                          ///< resends done
    ArpBackend backendUsed = ArpBackend::Automatic;
};

QUORVEX_CORE_API ConfirmationResult confirmAssignments(const std::vector<ConfirmTarget>& targets,
                                                       const ConfirmationOptions& options);
QUORVEX_CORE_API ConfirmationResult confirmAssignments(const Services& services,
                                                       const std::vector<ConfirmTarget>& targets,
                                                       const ConfirmationOptions& options);

}  // namespace quorvex
