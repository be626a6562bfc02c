// The pages' services and dialogs as a test scripts them: a PC at 203.0.113.10/24 behind
// 203.0.113.1, printers that take the address a batch gives them (unless told not to), hosts
// that hold addresses, an ARP that may not start, and the user's answers.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/PageServices.h"
#include "core/Records.h"

namespace scripted {

inline quorvex::Ipv4Address ip(const std::string& text) {
    return *quorvex::Ipv4Address::parse(text);
}
inline quorvex::MacAddress mac(const std::string& text) {
    return *quorvex::MacAddress::parse(text);
}

struct Printer {
    std::string serial;
    std::string mac;
    std::string address;
    bool moves = true;    ///< takes the address it is sent
    bool replies = true;  ///< answers the assignment
};

class Services : public qvx::core::PageServices {
  public:
    std::optional<quorvex::LocalInterface> local =
        quorvex::LocalInterface{"lab0", 2, ip("203.0.113.10"), ip("255.255.255.0"), ip("203.0.113.1")};
    std::vector<Printer> printers;
    std::map<std::string, std::string> heldBy;  ///< address -> MAC of another host
    /// address -> MAC another host claims it for, in ARP frames from its own Ethernet source
    std::map<std::string, std::string> forgedArp;
    std::vector<std::string> strayReplies;  ///< texts another host sends to the reply port
    bool arpStarts = true;
    std::vector<std::string> offLink;  ///< addresses the probe cannot ask for
    int batchResult = 0;
    std::vector<std::string> freeAddresses;
    int freeResult = 0;  ///< a negative one: the scan failed, for `freeBreak`
    quorvex::ScanBreak freeBreak = quorvex::ScanBreak::None;

    std::vector<std::vector<std::string>> batches;  ///< entry texts of every batch
    std::vector<std::vector<std::string>> probes;   ///< addresses of every conflict probe
    int discoveries = 0;
    /// The assignment lock as another program leaves it; `calls` records what asked, in order.
    quorvex::AssignmentLock::State lockState = quorvex::AssignmentLock::State::Held;
    std::vector<std::string> calls;
    std::function<void()> onBatch;  ///< called as a batch is about to leave

    std::optional<quorvex::LocalInterface> localInterface() override { return local; }
    quorvex::AssignmentLock lockAssignments() override {
        calls.push_back("lock");
        quorvex::AssignmentLock lock;
        lock.state = lockState;
        return lock;
    }
    std::vector<quorvex::Ipv4Address> ownAddresses() override { return {ip("203.0.113.10")}; }

    quorvex::ConflictProbeResult probeConflicts(const std::vector<quorvex::Ipv4Address>& targets,
                                                quorvex::ArpQuestion) override {
        quorvex::ConflictProbeResult result;
        std::vector<std::string> asked;
        for (const quorvex::Ipv4Address& target : targets)
            asked.push_back(target.toString());
        probes.push_back(asked);
        if (!arpStarts) {
            result.status = quorvex::Status::StartupFailed;
            return result;
        }
        for (const quorvex::Ipv4Address& target : targets) {
            quorvex::AddressClaims claims;
            claims.address = target;
            const std::string text = target.toString();
            claims.checked = std::find(offLink.begin(), offLink.end(), text) == offLink.end();
            if (claims.checked) {
                if (const auto held = heldBy.find(text); held != heldBy.end())
                    claims.answeredBy.push_back(mac(held->second));
                for (const Printer& printer : printers)
                    if (printer.address == text) claims.answeredBy.push_back(mac(printer.mac));
                if (const auto forged = forgedArp.find(text); forged != forgedArp.end()) {
                    claims.suspiciousFrames = 2;
                    claims.suspiciousSenders = {mac(forged->second)};
                }
            }
            result.addresses.push_back(claims);
        }
        return result;
    }

    /// The core's confirmation in outline: up to three searches while a printer sent is not at
    /// its new address, then ARP (as probeConflicts sees it) for those found, judged by the
    /// core's rule.
    quorvex::ConfirmationResult confirm(const std::vector<quorvex::ConfirmTarget>& targets) override {
        quorvex::ConfirmationResult result;
        result.targets.resize(targets.size());
        std::vector<bool> found(targets.size(), false);
        const auto missing = [&] {
            for (std::size_t i = 0; i < targets.size(); ++i)
                if (targets[i].sent && !found[i]) return true;
            return false;
        };
        for (int round = 0; round < 3 && missing(); ++round) {
            ++discoveries;
            for (std::size_t i = 0; i < targets.size(); ++i)
                for (const Printer& printer : printers)
                    if (targets[i].sent && !found[i] && mac(printer.mac) == targets[i].mac) {
                        result.targets[i].answersFrom = ip(printer.address);
                        found[i] = ip(printer.address) == targets[i].address;
                    }
        }
        std::vector<std::size_t> asked;
        std::vector<quorvex::Ipv4Address> addresses;
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (found[i]) {
                asked.push_back(i);
                addresses.push_back(targets[i].address);
            }
        if (!asked.empty()) {
            const quorvex::ConflictProbeResult probed =
                probeConflicts(addresses, quorvex::ArpQuestion::Request);
            quorvex::judgeByProbe(result.targets, targets, asked, probed);
        }
        for (std::size_t i = 0; i < targets.size(); ++i)
            quorvex::settleConfirmation(result.targets[i], targets[i], found[i], targets[i].replied);
        return result;
    }

    int getPrinterInfo(PrinterRecord* records, int* count) override {
        calls.push_back("search");
        int n = 0;
        for (const Printer& printer : printers) {
            if (n == *count) break;
            const std::string text = printer.mac + "\n" + printer.serial + "\n" + printer.address;
            std::strncpy(records[n++], text.c_str(), PRINTER_RECORD_SIZE - 1);
        }
        *count = n;
        return 0;
    }

    quorvex::ScanBreak lastScanBreak() override { return freeBreak; }

    int getOfflineAddr(FreeAddress* addresses, int* count) override {
        calls.push_back("free");
        if (freeResult < 0) return freeResult;
        int n = 0;
        for (const std::string& address : freeAddresses)
            std::strncpy(addresses[n++], address.c_str(), FREE_ADDRESS_SIZE - 1);
        *count = n;
        return 0;
    }

    int batchSetAddr(BatchEntry* entries, int* count, ReplyRecord* replies, char*, char*) override {
        if (onBatch) onBatch();
        std::vector<std::string> sent;
        for (int i = 0; i < *count; ++i)
            if (entries[i][0]) sent.push_back(qvx::core::slotText(entries[i], BATCH_ENTRY_SIZE));
        batches.push_back(sent);
        if (batchResult < 0) return batchResult;
        int n = 0;
        for (const std::string& entry : sent) {
            const std::string entryMac = entry.substr(0, entry.find('\n'));
            for (Printer& printer : printers) {
                if (printer.mac != entryMac) continue;
                if (printer.moves) printer.address = entry.substr(entry.find('\n') + 1);
                if (printer.replies)
                    std::strncpy(replies[n++], (printer.mac + " OK").c_str(), REPLY_RECORD_SIZE - 1);
            }
        }
        for (const std::string& stray : strayReplies)
            std::strncpy(replies[n++], stray.c_str(), REPLY_RECORD_SIZE - 1);
        *count = n;
        return 0;
    }
};

class Ui : public qvx::core::PageUi {
  public:
    std::vector<bool> answers;  ///< the answers to the questions, in turn (then 取消)
    std::vector<std::string> questions;
    std::vector<std::string> shown;
    int popups = 0;
    bool workerStarts = true;  ///< false: no worker thread can be started

    static std::string joined(const qvx::core::UserText& text) {
        std::string result;
        for (const qvx::core::TextPart& part : text)
            result += part.text;
        return result;
    }

    bool behindPopup(const std::function<void()>& work) override {
        ++popups;
        if (!workerStarts) return false;
        work();
        return true;
    }
    bool askOkCancel(const qvx::core::UserText& question) override {
        questions.push_back(joined(question));
        return questions.size() <= answers.size() && answers[questions.size() - 1];
    }
    void show(const qvx::core::UserText& message) override { shown.push_back(joined(message)); }
};

}  // namespace scripted
