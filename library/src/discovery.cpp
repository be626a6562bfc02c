#include "quorvex/discovery.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datagrams.h"
#include "exchange.h"
#include "records.h"

namespace quorvex {

namespace {

/// The printers of one discovery in the order of their first answers, at most `capacity`.
/// While there is room every new printer is stored. Once the list is full, a printer from a sender
/// with fewer printers listed takes the place of the last-listed printer of the sender with the
/// most, as long as that sender holds more than half the list and at least two more than the
/// newcomer's sender: one host answering for ever new MACs, which fills the list before the real
/// printers' answers are read, cannot hide them, while printers that answer from addresses of
/// their own are kept first come, first stored.
class SharedPrinterList {
  public:
    explicit SharedPrinterList(std::size_t capacity) : m_capacity(capacity) {}

    const PrinterInfo* find(const std::string& key) const {
        const auto found = m_byKey.find(key);
        return found == m_byKey.end() ? nullptr : &m_entries[found->second].printer;
    }

    /// Stores a printer not yet listed; false when there is no room for it.
    bool add(std::string key, PrinterInfo printer) {
        if (m_listed == m_capacity && !makeRoomFor(printer.address)) return false;
        const std::size_t index = m_entries.size();
        const Ipv4Address sender = printer.address;
        std::vector<std::size_t>& ofSender = m_bySender[sender];
        m_senders.erase({ofSender.size(), sender});
        ofSender.push_back(index);
        m_senders.insert({ofSender.size(), sender});
        m_byKey.emplace(key, index);
        m_entries.push_back({std::move(key), std::move(printer), true});
        ++m_listed;
        return true;
    }

    /// The printer stored last, if any (the trace shows it after each answer).
    const PrinterInfo* lastAdded() const { return m_entries.empty() ? nullptr : &m_entries.back().printer; }

    /// Printers that were stored and then made room for another.
    std::size_t dropped() const { return m_dropped; }

    std::vector<PrinterInfo> inOrder() && {
        std::vector<PrinterInfo> listed;
        listed.reserve(m_listed);
        for (Entry& entry : m_entries)
            if (entry.listed) listed.push_back(std::move(entry.printer));
        return listed;
    }

  private:
    struct Entry {
        std::string key;
        PrinterInfo printer;
        bool listed = true;
    };

    bool makeRoomFor(Ipv4Address newcomer) {
        if (m_senders.empty()) return false;
        const auto [most, crowding] = *m_senders.rbegin();
        const auto own = m_bySender.find(newcomer);
        const std::size_t newcomers = own == m_bySender.end() ? 0 : own->second.size();
        if (most * 2 <= m_capacity || most < newcomers + 2) return false;
        std::vector<std::size_t>& ofCrowding = m_bySender[crowding];
        Entry& dropped = m_entries[ofCrowding.back()];
        m_senders.erase({most, crowding});
        ofCrowding.pop_back();
        m_senders.insert({ofCrowding.size(), crowding});
        dropped.listed = false;
        m_byKey.erase(dropped.key);
        --m_listed;
        ++m_dropped;
        return true;
    }

    std::size_t m_capacity;
    std::size_t m_listed = 0;
    std::size_t m_dropped = 0;
    std::vector<Entry> m_entries;  // in order of first answers; dropped ones stay, not listed
    std::unordered_map<std::string, std::size_t> m_byKey;  // listed printers only
    std::map<Ipv4Address, std::vector<std::size_t>> m_bySender;
    std::set<std::pair<std::size_t, Ipv4Address>> m_senders;  // (printers listed, sender)
};

}  // namespace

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
    SharedPrinterList printers(options.capacity);
    const ListenEnd end = listenForAnswers(
        session, network, clock, options.window, result.listening,
        [&](std::span<const std::uint8_t> datagram, Ipv4Address source) {
            network.trace("*************client ip***************\n");
            network.trace(source.toString());
            network.trace("\n*************client ip***************\n");
            wire::InfoReply reply = wire::decodeInfoReply(datagram);
            std::string key = printerKey(reply.mac);
            // A repeated answer carries the same MAC; the first answer wins.
            if (const PrinterInfo* printer = printers.find(key); !printer) {
                if (!printers.add(std::move(key), {std::move(reply.mac), std::move(reply.serial), source}))
                    ++result.listening.beyondCapacity;
            } else if ((printer->address != source || printer->mac != reply.mac) &&
                       result.otherSources.size() < DiscoveryResult::kMaxOtherSources &&
                       std::none_of(result.otherSources.begin(), result.otherSources.end(),
                                    [&](const PrinterInfo& seen) {
                                        return seen.address == source && seen.mac == reply.mac;
                                    })) {
                result.otherSources.push_back({std::move(reply.mac), std::move(reply.serial), source});
            }
            network.trace("****************************\n");
            const PrinterInfo* last = printers.lastAdded();
            network.trace(last ? records::printerRecordText(*last) : std::string());
            network.trace("\n****************************\n");
        });
    result.listening.beyondCapacity += printers.dropped();
    result.printers = std::move(printers).inOrder();
    if (end == ListenEnd::ReadError) {
        network.trace("**************recvfrom end len:" + std::to_string(result.printers.size()) +
                      " **************\n");
    }
    return result;
}

}  // namespace quorvex
