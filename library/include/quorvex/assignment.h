// Batch address assignment: one set-address request per entry, addressed by MAC inside a
// broadcast, then the printers' reply texts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/discovery.h"
#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/local_side.h"
#include "quorvex/network.h"
#include "quorvex/services.h"
#include "quorvex/status.h"

namespace quorvex {

/// One printer to move: the MAC the request names and the address it is to take.
struct AssignEntry {
    MacAddress mac;
    Ipv4Address address;
};

struct NetParams {
    Ipv4Address mask;
    Ipv4Address gateway;
};

/// How long the replies to the last paced request are waited for at least.
inline constexpr std::chrono::milliseconds kLastReplyWait{250};

struct AssignmentOptions : ExchangeOptions {
    AssignmentOptions() {
        localPort = kAssignPort;
        copies = 5;
    }
    /// Mask and gateway to send; none: those of the adapter that holds the PC's address.
    std::optional<NetParams> params;
    /// At most this many set-request datagrams a second, spread evenly over the batch, so that
    /// a large batch does not overrun the printers' or the switch's queues; 0: back to back.
    /// The listening window runs from the first send and lasts at least kLastReplyWait (or the
    /// whole window, if shorter) past the last.
    int maxRequestsPerSecond = kDefaultRequestsPerSecond;
    static constexpr int kDefaultRequestsPerSecond = 200;
    /// Called with an entry's index just before its first copy leaves the PC: a record of the
    /// request that must exist before the request does (the journal's "sent" row) is made here.
    /// False when it could not be made: that entry and the ones after it are not sent (the
    /// replies to those sent before are still listened for).
    std::function<bool(std::size_t entry)> beforeSend;
};

/// Replies sorted by the MAC they name: a reply is an entry's when any 17 characters of it read
/// as the entry's MAC (in any written form); one that names no entry is another reply, never an
/// entry's, whatever the size of the batch. Every distinct text is kept, in order of arrival, up
/// to the bounds (any host can send the port anything: a flood must not grow them without end).
struct AttributedReplies {
    std::vector<std::vector<std::string>> byEntry;  ///< per entry, in the order of the entries
    std::vector<std::string> other;                 ///< replies that name no entry
    std::size_t dropped = 0;                        ///< distinct replies past the bounds
    static constexpr std::size_t kPerEntry = 8;
    static constexpr std::size_t kOther = 64;
};

/// Whether a reply text names `mac`.
QUORVEX_CORE_API bool replyNames(std::string_view reply, const MacAddress& mac);
/// Files one reply under every entry of `macs` it names, else among the other replies; a text
/// already filed there is not filed again. `into.byEntry` gets one list per entry if it has none.
QUORVEX_CORE_API void attributeReply(AttributedReplies& into, const std::vector<MacAddress>& macs,
                                     std::string_view reply);
/// A printer's distinct replies in one text, as its report and the journal show them: " | " between.
QUORVEX_CORE_API std::string joinedReplies(const std::vector<std::string>& replies);

struct AssignmentResult {
    Status status = Status::Ok;
    /// Reply texts (8-bit, up to the first zero byte) as the exported class returns them: one per
    /// key (the first 17 characters), whoever sent it.
    std::vector<std::string> replies;
    /// Every distinct reply, by the MAC it names.
    AttributedReplies attributed;
    NetParams sent;  ///< the mask and gateway the requests carried
    LocalInterface local;
    std::size_t entriesSent = 0;     ///< entries whose copies all went out
    bool stoppedBeforeSend = false;  ///< beforeSend refused entry `entriesSent`: none from it on left
    std::error_code systemError;     ///< the system's error of the failing step, if it gave one
    ListenReport listening;
};

/// On the running system's services.
QUORVEX_CORE_API AssignmentResult assignAddresses(const std::vector<AssignEntry>& entries,
                                                  const AssignmentOptions& options);
QUORVEX_CORE_API AssignmentResult assignAddresses(const Services& services,
                                                  const std::vector<AssignEntry>& entries,
                                                  const AssignmentOptions& options);

/// Hexadecimal text to bytes, at most `capacity` bytes: the number written, or -1 at the first
/// character that is not a hexadecimal digit (bytes before it stay). Spaces, CR and LF are
/// skipped; a digit that stands last or before a space makes one byte on its own.
QUORVEX_CORE_API int str2Hex(std::string_view text, std::uint8_t* bytes, std::size_t capacity);
/// Value 0..15 of one hexadecimal digit, 16 for any other character.
QUORVEX_CORE_API int hexChar(char digit);

}  // namespace quorvex
