#include "quorvex/discovery.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "datagrams.h"
#include "exchange.h"
#include "records.h"

namespace quorvex {

std::string printerKey(std::string_view macText) {
    const std::optional<MacAddress> mac = MacAddress::parse(macText);
    return mac ? mac->toString() : std::string(macText);
}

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

    // By printerKey, so that "025156000001" and "02:51:56:00:00:01" are the printer of
    // "02-51-56-00-00-01".
    std::unordered_map<std::string, std::size_t> firstAnswer;  // index into result.printers
    const ListenEnd end = listenForAnswers(
        session, network, clock, options.window, result.listening,
        [&](std::span<const std::uint8_t> datagram, Ipv4Address source) {
            network.trace("*************client ip***************\n");
            network.trace(source.toString());
            network.trace("\n*************client ip***************\n");
            wire::InfoReply reply = wire::decodeInfoReply(datagram);
            std::string key = printerKey(reply.mac);
            // A repeated answer carries the same MAC; the first answer wins.
            const auto first = firstAnswer.find(key);
            if (first == firstAnswer.end()) {
                if (result.printers.size() < options.capacity) {
                    firstAnswer.emplace(std::move(key), result.printers.size());
                    result.printers.push_back({std::move(reply.mac), std::move(reply.serial), source});
                } else {
                    ++result.listening.beyondCapacity;
                }
            } else if (const PrinterInfo& printer = result.printers[first->second];
                       (printer.address != source || printer.mac != reply.mac) &&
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
