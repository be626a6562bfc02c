#include "quorvex/assignment.h"

#include <algorithm>
#include <string>

#include "datagrams.h"
#include "exchange.h"

namespace quorvex {

AssignmentResult assignAddresses(const std::vector<AssignEntry>& entries, const AssignmentOptions& options) {
    return assignAddresses(systemServices(), entries, options);
}

AssignmentResult assignAddresses(const Services& services, const std::vector<AssignEntry>& entries,
                                 const AssignmentOptions& options) {
    Network& network = services.network;
    Clock& clock = services.clock;
    AssignmentResult result;
    BroadcastSession session(network);
    result.status = session.open(options.local, options.localPort);
    if (result.status != Status::Ok) {
        result.systemError = session.systemError();
        return result;
    }
    result.local = session.local();
    // Without given values the adapter that holds the bound address supplies both.
    result.sent = options.params.value_or(NetParams{result.local.mask, result.local.gateway});

    SendPacer pacer(clock, options.maxRequestsPerSecond);
    const Clock::TimePoint firstSend = clock.now();
    for (const AssignEntry& entry : entries) {
        if (options.beforeSend && !options.beforeSend(result.entriesSent)) {
            result.stoppedBeforeSend = true;
            break;
        }
        wire::SetAddressRequest request;
        request.mac = entry.mac.bytes;
        request.address = entry.address.octets;
        request.mask = result.sent.mask;
        request.gateway = result.sent.gateway;
        result.status = session.sendCopies(wire::encodeSetAddressRequest(request), options.copies,
                                           options.devicePort, &pacer);
        if (result.status != Status::Ok) {
            result.systemError = session.systemError();
            return result;
        }
        ++result.entriesSent;
    }

    if (result.stoppedBeforeSend && result.entriesSent == 0) {  // held back whole: no reply to wait for
        result.attributed.byEntry.resize(entries.size());
        return result;
    }
    // Paced sends take time and the first printers' replies arrive meanwhile: the window runs
    // from the first send, and still lasts kLastReplyWait past the last one.
    const auto sending = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - firstSend);
    const std::chrono::milliseconds window =
        std::max(options.window - sending, std::min(options.window, kLastReplyWait));
    AnswerKeys known;
    std::vector<MacAddress> macs;
    for (const AssignEntry& entry : entries)
        macs.push_back(entry.mac);
    result.attributed.byEntry.resize(entries.size());
    listenForAnswers(session, network, clock, window, result.listening,
                     [&](std::span<const std::uint8_t> datagram, Ipv4Address) {
                         std::string text = wire::decodeReplyText(datagram);
                         network.trace("****************************\n");
                         network.trace(text);
                         network.trace("****************************\n");
                         attributeReply(result.attributed, macs, text);
                         const std::string_view key = wire::answerKey(text);
                         if (known.contains(key)) return;
                         if (result.replies.size() >= options.capacity) {
                             ++result.listening.beyondCapacity;
                             return;
                         }
                         known.insert(key);
                         result.replies.push_back(std::move(text));
                     });
    return result;
}

}  // namespace quorvex
