#include "core/Batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/AddressCheck.h"
#include "core/Octets.h"
#include "core/Reserved.h"
#include "core/SendPlan.h"
#include "core/SendSequence.h"

namespace qvx::core {

void clearTable(BatchTable& table) {
    std::memset(table, 0, sizeof table);
}

const char* saveRefusal(int row, int rowCount, std::string_view mac) {
    if (row < 0 || row >= rowCount || row >= BATCH_SLOTS) return kSaveNeedsRow;
    // without its MAC text a printer cannot be addressed
    if (mac.empty()) return kSaveNeedsMac;
    return nullptr;
}

void saveEntry(BatchTable& table, int row, std::string_view mac, std::string_view address) {
    if (row < 0 || row >= BATCH_SLOTS) return;
    writeBatchEntry(table[row], mac, address);
}

std::optional<std::string> savedFor(const BatchTable& table, std::string_view address, int exceptRow) {
    for (int r = 0; r < BATCH_SLOTS; ++r) {
        if (r == exceptRow) continue;
        const std::string entry = slotText(table[r], BATCH_ENTRY_SIZE);
        const std::size_t split = entry.find('\n');
        if (split != std::string::npos && entry.substr(split + 1) == address) return entry.substr(0, split);
    }
    return std::nullopt;
}

std::vector<std::string> carrySaved(const BatchTable& before, const std::vector<std::string>& given,
                                    const std::vector<std::string>& rowMacs, BatchTable& after) {
    clearTable(after);
    std::vector<std::string> planned(rowMacs.size());
    for (int r = 0; r < BATCH_SLOTS; ++r) {
        const std::string entry = slotText(before[r], BATCH_ENTRY_SIZE);
        const std::size_t split = entry.find('\n');
        if (split == std::string::npos || split == 0) continue;
        const std::string mac = entry.substr(0, split), address = entry.substr(split + 1);
        if (std::find(given.begin(), given.end(), address) != given.end()) continue;
        const auto row = std::find(rowMacs.begin(), rowMacs.end(), mac);
        const auto at = static_cast<std::size_t>(row - rowMacs.begin());
        if (row == rowMacs.end() || at >= static_cast<std::size_t>(BATCH_SLOTS)) continue;
        saveEntry(after, batchSlotOfRow(static_cast<int>(at)), mac, address);
        planned[at] = address;
    }
    return planned;
}

std::string freeRowText(std::string_view address, const BatchTable& table) {
    std::string text(address);
    if (!address.empty() && savedFor(table, address)) text += kSavedMark;
    return text;
}

std::string freeRowAddress(std::string_view text) {
    const std::string_view mark = kSavedMark;
    if (text.size() >= mark.size() && text.substr(text.size() - mark.size()) == mark)
        text.remove_suffix(mark.size());
    return std::string(text);
}

std::optional<std::string> saveProblem(int row, int rowCount, std::string_view mac,
                                       const std::array<std::string, 4>& boxes, const BatchTable& table,
                                       const std::optional<quorvex::LocalInterface>& local,
                                       std::span<const quorvex::Ipv4Address> ownAddresses) {
    if (const char* refusal = saveRefusal(row, rowCount, mac)) return refusal;
    char text[128];
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i].empty()) continue;
        std::snprintf(text, sizeof text, kSaveEmptyOctet, static_cast<int>(i + 1));
        return std::string(text);
    }
    const std::string address = joinOctets(boxes);
    if (const auto refusal = checkAddressText(address, std::nullopt, std::nullopt, local, ownAddresses))
        return refusal->text;
    if (const std::optional<std::string> owner = savedFor(table, address, row)) {
        std::snprintf(text, sizeof text, kSaveDuplicate, address.c_str(), owner->c_str());
        return std::string(text);
    }
    // what the batch would refuse is not saved: the record keeps the address for another printer
    const quorvex::ReservationsRead record = readPageReservations();
    if (record.error) return std::string(kReservationsUnreadable);
    return reservedRefusal(record.reservations, address, mac);
}

std::vector<SendTarget> batchTargets(const BatchEntry* table, int slots,
                                     const std::vector<PrinterFields>& found) {
    std::vector<SendTarget> targets;
    for (int r = 0; r < slots; ++r) {
        const std::string entry = slotText(table[r], BATCH_ENTRY_SIZE);
        if (entry.empty()) continue;
        const std::size_t split = entry.find('\n');
        SendTarget target;
        target.mac = entry.substr(0, split);
        target.newAddress = split == std::string::npos ? std::string() : entry.substr(split + 1);
        const auto printer = std::find_if(found.begin(), found.end(),
                                          [&](const PrinterFields& p) { return p.mac == target.mac; });
        if (printer != found.end()) {
            target.serial = printer->serial;
            target.oldAddress = printer->address;
        }
        targets.push_back(std::move(target));
    }
    return targets;
}

std::vector<std::string> runBatch(PageUi& ui, PageServices& services, const BatchEntry* table, int slots,
                                  const std::vector<PrinterFields>& found) {
    quorvex::AssignmentLock lock;
    if (!lockedForSending(ui, services, lock)) return {};
    SendRun run(batchTargets(table, slots, found), std::nullopt, found);
    run.check(services);
    // the plan is asked about when something is to be sent; a batch the rules refused whole
    // reports its refusals as before
    if (run.anyToSend() &&
        !ui.askPlan(planQuestion(run, kBatchPlanHeading, {}, {}, services.localInterface())))
        return {};
    sendChecked(ui, services, run, kBatchSetCommand, {});
    return sentAddresses(run.results());
}

}  // namespace qvx::core
