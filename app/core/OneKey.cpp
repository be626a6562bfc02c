#include "core/OneKey.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/OutcomeText.h"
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

// The plan the user is asked about: what is to be set, then what is left out (`leftOut`, and the
// targets the rules refused) and why; it ends in the question, or in kOneKeyNothing when nothing
// is to be set.
UserText planQuestion(const SendRun& run, const UserText& leftOut) {
    UserText plan;
    UserText refused = leftOut;
    for (const TargetResult& result : run.results()) {
        UserText& into = result.passed ? plan : refused;
        if (!into.empty()) into.push_back({"\n", false});
        append(into, result.passed ? targetText(result.target) : outcomeLine(result));
    }
    UserText question;
    if (!plan.empty()) {
        question = programText(std::string(kOneKeyPlanHeading) + "\n");
        append(question, plan);
    }
    if (!refused.empty()) {
        if (!question.empty()) question.push_back({"\n", false});
        question.push_back({std::string(kOneKeyLeftOutHeading) + "\n", false});
        append(question, refused);
    }
    if (plan.empty()) {
        if (!question.empty()) question.push_back({"\n", false});
        question.push_back({kOneKeyNothing, false});
        return question;
    }
    question.push_back({std::string("\n") + kOneKeyQuestion, false});
    return question;
}

}  // namespace

bool runOneKey(PageUi& ui, PageServices& services) {
    quorvex::AssignmentLock lock;
    if (!lockedForSending(ui, services, lock)) return false;
    int freeResult = 0;
    bool lackedArp = false;
    quorvex::ScanBreak broken = quorvex::ScanBreak::None;
    int printerResult = 0;
    std::vector<std::string> freeAddresses;
    std::vector<PrinterFields> printers;
    const bool ran = ui.behindPopup([&] {
        FreeAddress addresses[FREE_SLOTS];
        std::memset(addresses, 0, sizeof addresses);
        int freeCount = FREE_SLOTS;
        freeResult = services.getOfflineAddr(addresses, &freeCount);
        lackedArp = freeResult < 0 && services.lastScanLackedArp();
        broken = freeResult < 0 ? services.lastScanBreak() : quorvex::ScanBreak::None;
        if (freeResult < 0) return;
        freeAddresses = readFreeAddresses(addresses, freeCount);
        PrinterRecord records[PRINTER_SLOTS];
        std::memset(records, 0, sizeof records);
        int printerCount = PRINTER_SLOTS;
        printerResult = services.getPrinterInfo(records, &printerCount);
        if (printerResult >= 0) printers = readPrinters(records, printerCount);
    });
    if (!ran) return false;
    if (freeResult < 0) {
        ui.show(programText(scanFailureMessage(kOneKeyFreeCommand, freeResult, lackedArp, broken)));
        return false;
    }
    if (printerResult < 0) {
        ui.show(programText(failureMessage(kOneKeyPrintersCommand, printerResult)));
        return false;
    }

    UserText leftOut;
    SendRun run(pairedTargets(printers, freeAddresses, leftOut), std::nullopt, printers);
    run.check(services);
    const UserText question = planQuestion(run, leftOut);
    if (!run.anyToSend()) {
        ui.show(question);
        return false;
    }
    if (!ui.askOkCancel(question)) return false;
    sendChecked(ui, services, run, kOneKeyBatchCommand, leftOut);
    return true;
}

}  // namespace qvx::core
