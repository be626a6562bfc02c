#include "core/OneKey.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/OutcomeText.h"
#include "core/Reserved.h"
#include "core/SendPlan.h"
#include "core/SendSequence.h"

namespace qvx::core {

std::vector<Pairing> pairInOrder(std::size_t printerCount, std::size_t freeCount,
                                 const std::function<bool(std::size_t)>& addressable) {
    std::vector<Pairing> pairing(printerCount, Pairing::Paired);
    for (std::size_t i = 0; i < printerCount; ++i) {
        if (i >= freeCount)
            pairing[i] = Pairing::NoFreeAddress;
        else if (!addressable(i))
            pairing[i] = Pairing::NotAddressable;
    }
    return pairing;
}

namespace {

// The targets of the plan: printer i with free address i, up to a batch; what is left out (no free
// address, no MAC) goes into `leftOut`, one line each with why.
std::vector<SendTarget> pairedTargets(const std::vector<PrinterFields>& printers,
                                      const std::vector<std::string>& freeAddresses, UserText& leftOut) {
    // an entry never carries an empty address: the free list ends at its first empty text
    std::size_t freeCount = 0;
    while (freeCount < freeAddresses.size() && !freeAddresses[freeCount].empty())
        ++freeCount;
    const std::size_t count = std::min(printers.size(), static_cast<std::size_t>(BATCH_SLOTS));
    const std::vector<Pairing> pairing =
        pairInOrder(count, freeCount, [&](std::size_t i) { return !printers[i].mac.empty(); });
    std::vector<SendTarget> targets;
    for (std::size_t i = 0; i < count; ++i) {
        const PrinterFields& printer = printers[i];
        if (pairing[i] == Pairing::Paired) {
            targets.push_back({printer.serial, printer.mac, printer.address, freeAddresses[i]});
            continue;
        }
        if (!leftOut.empty()) leftOut.push_back({"\n", false});
        append(leftOut, {deviceText(printer.serial),
                         {"  ", false},
                         deviceText(printer.mac),
                         {"  ", false},
                         deviceText(printer.address)});
        leftOut.push_back({std::string("  ") + outcomeText(Outcome::NotSent) + "（" +
                               (pairing[i] == Pairing::NoFreeAddress ? kNoFreeAddress : kNoMacText) + "）",
                           false});
    }
    return targets;
}

// What one-key's popup found: the free scan, then the printer search, which teaches the record
// where printers are before the reserved addresses leave the free list.
struct OneKeyFound {
    int freeResult = 0;
    bool lackedArp = false;
    quorvex::ScanBreak broken = quorvex::ScanBreak::None;
    int printerResult = 0;
    FreeListing free;
    std::vector<PrinterFields> printers;
    std::optional<UserText> unlearned;  ///< what the search saw could not be written
};

void searchFreeAndPrinters(PageServices& services, OneKeyFound& found) {
    FreeAddress addresses[FREE_SLOTS];
    std::memset(addresses, 0, sizeof addresses);
    int freeCount = FREE_SLOTS;
    found.freeResult = services.getOfflineAddr(addresses, &freeCount);
    found.lackedArp = found.freeResult < 0 && services.lastScanLackedArp();
    found.broken = found.freeResult < 0 ? services.lastScanBreak() : quorvex::ScanBreak::None;
    if (found.freeResult < 0) return;
    const std::vector<std::string> freeAddresses = readFreeAddresses(addresses, freeCount);
    PrinterRecord records[PRINTER_SLOTS];
    std::memset(records, 0, sizeof records);
    int printerCount = PRINTER_SLOTS;
    found.printerResult = services.getPrinterInfo(records, &printerCount);
    if (found.printerResult < 0) return;
    found.printers = readPrinters(records, printerCount);
    quorvex::ReservationsRead record = readPageReservations();
    if (record.error) {
        // the check refuses every target then: nothing is given on a record that is not known
        found.free = {freeAddresses, 0, true};
        return;
    }
    found.unlearned =
        learnFromSearch(record.reservations, found.printers, services.localInterface(), "onekey");
    found.free = withoutReserved(freeAddresses, record.reservations);
}

}  // namespace

bool runOneKey(PageUi& ui, PageServices& services, std::vector<std::string>* given) {
    quorvex::AssignmentLock lock;
    if (!lockedForSending(ui, services, lock)) return false;
    OneKeyFound found;
    if (!ui.behindPopup([&] { searchFreeAndPrinters(services, found); })) return false;
    if (found.freeResult < 0) {
        ui.show(programText(
            scanFailureMessage(kOneKeyFreeCommand, found.freeResult, found.lackedArp, found.broken)));
        return false;
    }
    if (found.printerResult < 0) {
        ui.show(programText(failureMessage(kOneKeyPrintersCommand, found.printerResult)));
        return false;
    }

    UserText leftOut;
    SendRun run(pairedTargets(found.printers, found.free.addresses, leftOut), std::nullopt, found.printers);
    run.check(services);
    // what the plan passed over in the free list, and a record it could not teach
    UserText notes;
    if (const std::string note = freeListNote(found.free); !note.empty()) notes = programText(note + "。");
    if (found.unlearned) {
        if (!notes.empty()) notes.push_back({"\n", false});
        append(notes, *found.unlearned);
    }
    const UserText question =
        planQuestion(run, kOneKeyPlanHeading, leftOut, notes, services.localInterface());
    if (!run.anyToSend()) {
        ui.refuse(question);
        return false;
    }
    if (!ui.askPlan(question)) return false;
    if (!notes.empty()) {
        if (!leftOut.empty()) leftOut.push_back({"\n", false});
        append(leftOut, notes);
    }
    sendChecked(ui, services, run, kOneKeyBatchCommand, leftOut);
    if (given) *given = sentAddresses(run.results());
    return true;
}

}  // namespace qvx::core
