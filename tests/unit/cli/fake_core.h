// A scripted stand-in for the core operations: printers that answer discovery, take addresses
// and reply as the tests tell them, live hosts for the ARP check, a scripted free scan, and a
// record of every call.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "cli_run.h"
#include "context.h"
#include "operations.h"

namespace quorvex::cli::testing {

inline Ipv4Address ip(std::string_view text) {
    return *Ipv4Address::parse(text);
}

inline constexpr MacAddress kLiveHostMac{{0x0A, 0x00, 0x00, 0x00, 0x00, 0x99}};

/// A signal as the tests deliver it: caught once armed, at the moment the fake core is told to.
class ScriptedStop final : public StopSignal {
  public:
    void arm() override { armed = true; }
    int caught() const override { return armed ? signal : 0; }
    bool armed = false;
    int signal = 0;
};

/// Standard output on a full disk: every write fails.
class FullOutput : public std::ostream {
  public:
    FullOutput() : std::ostream(&m_buffer) {}

  private:
    struct Full : std::streambuf {
        int_type overflow(int_type) override { return traits_type::eof(); }
    } m_buffer;
};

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
        bool answersArp = true;  ///< answers ARP for its address with its own hardware address
        int missesRequests = 0;  ///< request batches lost before one reaches it (no reply, no move)
    };

    std::vector<Printer> printers;
    std::optional<LocalInterface> local =
        LocalInterface{"eth0", 2, ip("203.0.113.10"), ip("255.255.255.0"), ip("203.0.113.1")};
    Status discoverStatus = Status::Ok;
    std::error_code discoverError;
    Status assignStatus = Status::Ok;
    std::error_code assignError;
    Status scanStatus = Status::Ok;
    /// What a failed scan says beside its status.
    ScanBreak scanBroken = ScanBreak::None;
    bool scanLacksArp = false;
    int scanProbesFailed = 0, scanProbesInAll = 0;
    std::vector<Ipv4Address> freeAddresses;
    std::vector<HeldAddress> held;  ///< what a scan heard
    Status checkStatus = Status::Ok;
    std::vector<Ipv4Address> own = {ip("203.0.113.10")};  ///< the PC's addresses, every adapter's
    std::set<Ipv4Address> liveHosts;                      ///< answer ARP with kLiveHostMac
    /// Silent addresses the PC's neighbour table still holds, with the entry's hardware address.
    std::map<Ipv4Address, MacAddress> neighbourEntries;
    /// Addresses another host answers ARP for as the given MAC, from its own Ethernet source.
    std::map<Ipv4Address, MacAddress> forgedArp;
    bool rawArp = true;  ///< false: off-link targets stay unchecked, one hardware address
    /// Discovery answers that claim a printer at an address (as a forging host sends them).
    std::vector<PrinterInfo> forged;
    /// Replies another host sends to the reply port during every assignment.
    std::vector<std::string> sprayedReplies;
    int bindFailures = 0;  ///< the next discoveries after sending that find their port busy
    AssignmentLock::State lockState = AssignmentLock::State::Held;  ///< as another program leaves it
    int discoveriesBeforeLock = -1;                                 ///< -1: the lock was not asked for
    /// `signal` is raised on `stop` during the assign call numbered `signalDuringAssign` (from 1).
    ScriptedStop* stop = nullptr;
    std::size_t signalDuringAssign = 0;
    int signal = 0;
    /// Called as each entry's request leaves (after the assignment's hook before it).
    std::function<void(const AssignEntry&)> onSend;

    ListenReport discoverListening;  ///< what each discovery reports beside its printers
    /// Called as each discovery begins (a test plugs printers in by the fake clock's time).
    std::function<void()> beforeDiscover;

    int discoverCalls = 0;
    std::vector<DiscoveryOptions> discoverOptions;
    std::vector<std::pair<std::vector<AssignEntry>, AssignmentOptions>> assignCalls;
    std::vector<Ipv4Address> checked;  ///< every target of the conflict probes, in call order
    std::vector<std::chrono::milliseconds> probeWaits;       ///< each conflict probe's lastWait
    std::vector<std::chrono::milliseconds> confirmPatience;  ///< each confirmation's arpPatience
    std::vector<std::vector<Ipv4Address>> probeRounds;       ///< the targets of each conflict probe call
    std::vector<Ipv4Address> confirmed;                      ///< every address asked after by ARP to confirm
    int scanCalls = 0;
    std::optional<ScanTargets> lastScanRange;
    int lastScanRate = 0;
    std::chrono::milliseconds slept{0};

    DiscoveryResult discover(const DiscoveryOptions& options) override {
        if (beforeDiscover) beforeDiscover();
        ++discoverCalls;
        discoverOptions.push_back(options);
        DiscoveryResult result;
        if (!assignCalls.empty() && bindFailures > 0) {
            --bindFailures;
            result.status = Status::BindFailed;
            return result;
        }
        result.status = discoverStatus;
        result.systemError = discoverError;
        if (discoverStatus != Status::Ok) return result;
        result.local = *local;
        result.listening = discoverListening;
        for (const Printer& p : printers)
            if (!p.hidden) result.printers.push_back({p.mac, p.serial, p.address});
        // As the library does: the real printer answered first, so a forged answer repeating
        // its MAC, however spelled, is one of the other sources.
        for (const PrinterInfo& f : forged) {
            const bool repeat =
                std::any_of(result.printers.begin(), result.printers.end(),
                            [&](const PrinterInfo& p) { return printerKey(p.mac) == printerKey(f.mac); });
            (repeat ? result.otherSources : result.printers).push_back(f);
        }
        return result;
    }

    AssignmentResult assign(const std::vector<AssignEntry>& entries,
                            const AssignmentOptions& options) override {
        assignCalls.push_back({entries, options});
        if (stop && assignCalls.size() == signalDuringAssign) stop->signal = signal;
        AssignmentResult result;
        result.status = assignStatus;
        result.systemError = assignError;
        if (assignStatus != Status::Ok) return result;
        result.local = *local;
        result.sent = options.params.value_or(NetParams{local->mask, local->gateway});
        for (const AssignEntry& entry : entries) {
            if (options.beforeSend && !options.beforeSend(result.entriesSent)) {
                result.stoppedBeforeSend = true;
                break;
            }
            if (onSend) onSend(entry);
            for (Printer& p : printers) {
                if (MacAddress::parse(p.mac) != entry.mac) continue;
                if (p.missesRequests > 0) {
                    --p.missesRequests;
                    continue;
                }
                if (p.replies)
                    result.replies.push_back(
                        p.reply.empty() ? p.mac + " ADDRESS SET " + entry.address.toString() : p.reply);
                if (p.moves) p.address = entry.address;
                p.hidden = p.vanishes;
            }
            ++result.entriesSent;
        }
        // Replies that other hosts of the LAN send to the reply port.
        result.replies.insert(result.replies.end(), sprayedReplies.begin(), sprayedReplies.end());
        // As the library does: by the MAC each reply names.
        std::vector<MacAddress> macs;
        for (const AssignEntry& entry : entries)
            macs.push_back(entry.mac);
        result.attributed.byEntry.resize(entries.size());
        for (const std::string& reply : result.replies)
            attributeReply(result.attributed, macs, reply);
        return result;
    }

    FreeScanResult scanFree(const FreeScanOptions& options) override {
        ++scanCalls;
        lastScanRange = options.range;
        lastScanRate = options.frameRate;
        FreeScanResult result;
        result.status = scanStatus;
        result.broken = scanBroken;
        result.arpUnavailable = scanLacksArp;
        result.probesFailed = scanProbesFailed;
        result.probesInAll = scanProbesInAll;
        // the side was found before the scan broke off
        if (local && scanBroken != ScanBreak::None) result.local = *local;
        if (local) result.plan = planFreeScan(*local, options.range);
        if (scanStatus == Status::Ok && result.plan.problem) {
            result.status = Status::NothingToScan;
            return result;
        }
        if (options.progress)
            for (int ended = 1; ended <= 254; ++ended)
                options.progress(ended, 254);
        if (scanStatus == Status::Ok) {
            result.freeAddresses = freeAddresses;
            result.held = held;
            result.local = *local;
            result.backendUsed = ArpBackend::KernelNeighbour;
        }
        return result;
    }

    ConflictProbeResult probeConflicts(const std::vector<Ipv4Address>& targets,
                                       const ConflictProbeOptions& options) override {
        const bool checking = options.question == ArpQuestion::Probe;
        if (checking) {
            probeWaits.push_back(options.lastWait);
            checked.insert(checked.end(), targets.begin(), targets.end());
            probeRounds.push_back(targets);
        } else {
            confirmed.insert(confirmed.end(), targets.begin(), targets.end());
        }
        ConflictProbeResult result;
        result.status = checkStatus;
        if (checkStatus != Status::Ok) return result;
        result.local = *local;
        result.rounds = options.questions;
        for (const Ipv4Address& target : targets) {
            AddressClaims claims;
            claims.address = target;
            // As the library does: without raw ARP only the PC's own /24 and subnet are asked.
            const auto same = [&](std::uint32_t mask) {
                return (target.toHostOrder() & mask) == (local->address.toHostOrder() & mask);
            };
            claims.checked = rawArp || same(0xFFFFFF00u) || same(local->mask.toHostOrder());
            claims.ownAddress = target == local->address;
            std::vector<MacAddress> holders;
            if (liveHosts.count(target)) holders.push_back(kLiveHostMac);
            for (const Printer& p : printers)
                if (p.answersArp && p.address == target) holders.push_back(*MacAddress::parse(p.mac));
            // The kernel's table names one hardware address: the last to answer.
            if (claims.checked && !holders.empty())
                claims.answeredBy = rawArp ? holders : std::vector<MacAddress>{holders.back()};
            if (const auto entry = neighbourEntries.find(target);
                claims.checked && holders.empty() && entry != neighbourEntries.end())
                claims.tableEntry = entry->second;
            if (const auto forgery = forgedArp.find(target); rawArp && forgery != forgedArp.end()) {
                claims.suspiciousFrames = 3;
                claims.suspiciousSenders = {forgery->second};
            }
            result.addresses.push_back(claims);
        }
        return result;
    }

    /// The core's confirmation in outline, over this fake's discovery and probes: rounds of
    /// discovery (a busy port waited for), a resend between rounds to printers that neither
    /// replied nor were found, then ARP for every printer found, judged by the core's rule.
    ConfirmationResult confirm(const std::vector<ConfirmTarget>& targets,
                               const ConfirmationOptions& options) override {
        confirmPatience.push_back(options.arpPatience);
        ConfirmationResult result;
        result.targets.resize(targets.size());
        std::vector<bool> found(targets.size(), false), replied(targets.size(), false);
        for (std::size_t i = 0; i < targets.size(); ++i)
            replied[i] = targets[i].replied;
        const auto missing = [&] {
            std::vector<std::size_t> which;
            for (std::size_t i = 0; i < targets.size(); ++i)
                if (targets[i].sent && !found[i]) which.push_back(i);
            return which;
        };
        const std::chrono::milliseconds giveUp = slept + options.busyPortWait;
        for (int round = 0; round < options.rounds && !missing().empty(); ++round) {
            if (round > 0 && options.resend && result.resends < options.maxResends) {
                std::vector<std::size_t> again;
                for (std::size_t i : missing())
                    if (!replied[i]) again.push_back(i);
                if (!again.empty()) {
                    ++result.resends;
                    for (std::size_t i : options.resend(again))
                        replied[i] = true;
                }
            }
            DiscoveryOptions discovery;
            discovery.local = options.local;
            DiscoveryResult seen = discover(discovery);
            while (seen.status == Status::BindFailed && slept < giveUp) {
                m_clock.sleepFor(options.busyPortRetry);
                seen = discover(discovery);
            }
            if (seen.status != Status::Ok) {
                result.status = seen.status;
                result.systemError = seen.systemError;
                for (std::size_t i : missing())
                    result.targets[i].doubt = ConfirmDoubt::DiscoveryFailed;
                break;
            }
            ++result.rounds;
            for (std::size_t i : missing())
                for (const auto* answers : {&seen.printers, &seen.otherSources})
                    for (const PrinterInfo& printer : *answers) {
                        if (found[i] || MacAddress::parse(printer.mac) != targets[i].mac) continue;
                        if (result.targets[i].macText.empty()) result.targets[i].macText = printer.mac;
                        result.targets[i].answersFrom = printer.address;
                        found[i] = printer.address == targets[i].address;
                    }
        }
        std::vector<std::size_t> asked;
        std::vector<Ipv4Address> addresses;
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (found[i]) {
                asked.push_back(i);
                addresses.push_back(targets[i].address);
            }
        if (!asked.empty()) {
            ConflictProbeOptions probe;
            probe.local = options.local;
            probe.question = ArpQuestion::Request;
            const ConflictProbeResult probed = probeConflicts(addresses, probe);
            judgeByProbe(result.targets, targets, asked, probed);
        }
        for (std::size_t i = 0; i < targets.size(); ++i)
            settleConfirmation(result.targets[i], targets[i], found[i], replied[i]);
        return result;
    }

    Clock& clock() override { return m_clock; }
    AssignmentLock lockAssignments() override {
        discoveriesBeforeLock = discoverCalls;
        AssignmentLock lock;
        lock.state = lockState;
        if (lockState == AssignmentLock::State::Failed)
            lock.error = std::make_error_code(std::errc::permission_denied);
        return lock;
    }

    std::optional<LocalInterface> localInterface(const LocalSide&) override { return local; }
    std::vector<Ipv4Address> ownAddresses() override { return own; }

    bool sentNothing() const { return assignCalls.empty(); }

  private:
    /// Time passes only when the command waits.
    class WaitClock final : public Clock {
      public:
        explicit WaitClock(std::chrono::milliseconds& slept) : m_slept(slept) {}
        TimePoint now() override { return TimePoint{} + m_slept; }
        void sleepFor(std::chrono::milliseconds duration) override { m_slept += duration; }

      private:
        std::chrono::milliseconds& m_slept;
    };
    WaitClock m_clock{slept};
};

inline FakeCore::Printer makePrinter(std::string mac, std::string serial, std::string_view address) {
    FakeCore::Printer printer;
    printer.mac = std::move(mac);
    printer.serial = std::move(serial);
    printer.address = ip(address);
    return printer;
}

/// Printer `n`: MAC 02-51-56-00-00-nn (hexadecimal), serial QVLnnnnnnn (decimal).
inline FakeCore::Printer printer(int n, std::string_view address) {
    char mac[24];
    std::snprintf(mac, sizeof mac, "02-51-56-00-00-%02X", n & 0xFF);
    char serial[16];
    std::snprintf(serial, sizeof serial, "QVL%07d", n % 10000000);
    return makePrinter(mac, serial, address);
}

inline CliRun runWith(FakeCore& core, const std::vector<std::string>& args, const std::string& input = "",
                      bool terminal = false) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Console console{in, out, err, terminal, terminal, core.stop};
    console.outIsTerminal = terminal;
    const int code = runCli(args, console, core);
    return {code, out.str(), err.str()};
}

/// The run with standard output on a full disk: what it says on standard error.
inline CliRun runWithFullOutput(FakeCore& core, const std::vector<std::string>& args,
                                const std::string& input = "") {
    std::istringstream in(input);
    FullOutput out;
    std::ostringstream err;
    Console console{in, out, err, false, false, core.stop};
    const int code = runCli(args, console, core);
    return {code, "", err.str()};
}

inline constexpr int code(ExitCode exit) {
    return static_cast<int>(exit);
}

}  // namespace quorvex::cli::testing
