// A scripted stand-in for the core operations: printers that answer discovery, take addresses
// and reply as the tests tell them, live hosts for the ARP check, a scripted free scan, and a
// record of every call.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "cli_run.h"
#include "commands.h"
#include "operations.h"

namespace quorvex::cli::testing {

inline Ipv4Address ip(std::string_view text) {
    return *Ipv4Address::parse(text);
}

class FakeCore final : public CoreOperations {
  public:
    struct Printer {
        std::string mac;  ///< as the printer writes it
        std::string serial;
        Ipv4Address address;
        bool replies = true;
        bool moves = true;
        std::string reply;      ///< empty: "<mac> ADDRESS SET <address>"
        bool vanishes = false;  ///< no longer answers discovery once it was sent a request
        bool hidden = false;
    };

    std::vector<Printer> printers;
    std::optional<LocalInterface> local =
        LocalInterface{"eth0", 2, ip("203.0.113.10"), ip("255.255.255.0"), ip("203.0.113.1")};
    Status discoverStatus = Status::Ok;
    std::error_code discoverError;
    Status assignStatus = Status::Ok;
    std::error_code assignError;
    Status scanStatus = Status::Ok;
    std::vector<Ipv4Address> freeAddresses;
    Status checkStatus = Status::Ok;
    std::set<Ipv4Address> liveHosts;

    int discoverCalls = 0;
    std::vector<DiscoveryOptions> discoverOptions;
    std::vector<std::pair<std::vector<AssignEntry>, AssignmentOptions>> assignCalls;
    std::vector<Ipv4Address> checked;
    int scanCalls = 0;

    DiscoveryResult discover(const DiscoveryOptions& options) override {
        ++discoverCalls;
        discoverOptions.push_back(options);
        DiscoveryResult result;
        result.status = discoverStatus;
        result.systemError = discoverError;
        if (discoverStatus != Status::Ok) return result;
        result.local = *local;
        for (const Printer& p : printers)
            if (!p.hidden) result.printers.push_back({p.mac, p.serial, p.address});
        return result;
    }

    AssignmentResult assign(const std::vector<AssignEntry>& entries,
                            const AssignmentOptions& options) override {
        assignCalls.push_back({entries, options});
        AssignmentResult result;
        result.status = assignStatus;
        result.systemError = assignError;
        if (assignStatus != Status::Ok) return result;
        result.local = *local;
        result.sent = options.params.value_or(NetParams{local->mask, local->gateway});
        for (const AssignEntry& entry : entries) {
            // As the library does: the request carries the bytes of the MAC text without "-".
            std::string digits;
            for (char c : entry.mac)
                if (c != '-') digits += c;
            std::array<std::uint8_t, 6> bytes{};
            str2Hex(digits, bytes.data(), bytes.size());
            for (Printer& p : printers) {
                if (MacAddress::parse(p.mac)->bytes != bytes) continue;
                if (p.replies)
                    result.replies.push_back(p.reply.empty() ? p.mac + " ADDRESS SET " + entry.address
                                                             : p.reply);
                if (p.moves) p.address = *Ipv4Address::parse(entry.address);
                p.hidden = p.vanishes;
            }
            ++result.entriesSent;
        }
        return result;
    }

    FreeScanResult scanFree(const FreeScanOptions& options) override {
        ++scanCalls;
        if (options.progress)
            for (int ended = 1; ended <= 254; ++ended)
                options.progress(ended, 254);
        FreeScanResult result;
        result.status = scanStatus;
        if (scanStatus == Status::Ok) {
            result.freeAddresses = freeAddresses;
            result.local = *local;
        }
        return result;
    }

    AddressCheck checkInUse(Ipv4Address target, const FreeScanOptions&) override {
        checked.push_back(target);
        // As the library does: ARP tells only about the PC's own /24 and subnet.
        const auto same = [&](std::uint32_t mask) {
            return (target.toHostOrder() & mask) == (local->address.toHostOrder() & mask);
        };
        const bool onLink = same(0xFFFFFF00u) || same(local->mask.toHostOrder());
        return {checkStatus, onLink && liveHosts.count(target) > 0, onLink, {}};
    }

    std::optional<LocalInterface> localInterface(const LocalSide&) override { return local; }

    bool sentNothing() const { return assignCalls.empty(); }
};

inline FakeCore::Printer makePrinter(std::string mac, std::string serial, std::string_view address) {
    FakeCore::Printer printer;
    printer.mac = std::move(mac);
    printer.serial = std::move(serial);
    printer.address = ip(address);
    return printer;
}

inline CliRun runWith(FakeCore& core, const std::vector<std::string>& args, const std::string& input = "",
                      bool terminal = false) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err, terminal, terminal};
    const int code = runCli(args, console, core);
    return {code, out.str(), err.str()};
}

inline constexpr int code(ExitCode exit) {
    return static_cast<int>(exit);
}

}  // namespace quorvex::cli::testing
