#include "quorvex/discovery.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "datagrams.h"
#include "exchange.h"
#include "records.h"

namespace quorvex {

DiscoveryResult discoverPrinters(const DiscoveryOptions& options) {
    return discoverPrinters(systemServices(), options);
}

DiscoveryResult discoverPrinters(const Services& services, const DiscoveryOptions& options) {
    Network& network = services.network;
    Clock& clock = services.clock;
    DiscoveryResult result;
    BroadcastSession session(network);
    result.status = session.open(options.local, options.localPort);
    if (result.status == Status::Ok) {
        result.local = session.local();
        result.status = session.sendCopies(wire::encodeInfoRequest(), options.copies, options.devicePort);
    }
    if (result.status != Status::Ok) {
        result.systemError = session.systemError();
        return result;
    }

    std::unordered_map<std::string, Ipv4Address> firstSource;  // by MAC text
    const ListenEnd end = listenForAnswers(
        session, network, clock, options.window, result.listening,
        [&](std::span<const std::uint8_t> datagram, Ipv4Address source) {
            network.trace("*************client ip***************\n");
            network.trace(source.toString());
            network.trace("\n*************client ip***************\n");
            wire::InfoReply reply = wire::decodeInfoReply(datagram);
            // A repeated answer carries the same MAC text; the first answer wins.
            const auto first = firstSource.find(reply.mac);
            if (first == firstSource.end()) {
                if (result.printers.size() < options.capacity) {
                    firstSource.emplace(reply.mac, source);
                    result.printers.push_back({std::move(reply.mac), std::move(reply.serial), source});
                } else {
                    ++result.listening.beyondCapacity;
                }
            } else if (first->second != source &&
                       result.otherSources.size() < DiscoveryResult::kMaxOtherSources &&
                       std::none_of(result.otherSources.begin(), result.otherSources.end(),
                                    [&](const PrinterInfo& seen) {
                                        return seen.address == source && seen.mac == reply.mac;
                                    })) {
                result.otherSources.push_back({std::move(reply.mac), std::move(reply.serial), source});
            }
            network.trace("****************************\n");
            network.trace(result.printers.empty() ? std::string()
                                                  : records::printerRecordText(result.printers.back()));
            network.trace("\n****************************\n");
        });
    if (end == ListenEnd::ReadError) {
        network.trace("**************recvfrom end len:" + std::to_string(result.printers.size()) +
                      " **************\n");
    }
    return result;
}

}  // namespace quorvex
