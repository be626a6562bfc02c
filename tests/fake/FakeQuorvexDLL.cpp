#include "FakeQuorvexDLL.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>

#include "QuorvexDLL.h"
#include "quorvex/address_rules.h"
#include "quorvex/assignment_lock.h"
#include "quorvex/confirmation.h"
#include "quorvex/conflict.h"
#include "quorvex/discovery.h"
#include "quorvex/exported_choice.h"

namespace fake {

namespace {

struct State {
    std::mutex mutex;
    quorvex::LocalSide side;
    std::function<void(int, int)> progress;
    std::condition_variable released;
    Script script;
    Calls calls;
    bool waiting = false;
    bool releasedFlag = false;
};

State& state() {
    static State instance;
    return instance;
}

thread_local bool t_lastScanLackedArp = false;
thread_local quorvex::ScanBreak t_lastScanBreak = quorvex::ScanBreak::None;

void copySlot(char* slot, std::size_t size, const std::string& text) {
    std::memset(slot, 0, size);
    std::memcpy(slot, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

std::vector<PrinterText> printerTexts(const Script& script) {
    std::vector<PrinterText> printers;
    for (const std::string& record : script.printers) {
        const std::size_t first = record.find('\n');
        const std::size_t second = record.find('\n', first == std::string::npos ? first : first + 1);
        if (second == std::string::npos) continue;
        printers.push_back({record.substr(0, first), record.substr(first + 1, second - first - 1),
                            record.substr(second + 1)});
    }
    return printers;
}

void reset() {
    std::lock_guard lock(state().mutex);
    state().script = {};
    state().calls = {};
    state().waiting = false;
    state().releasedFlag = false;
    state().side = {};
    state().progress = {};
}

void setScript(const Script& script) {
    std::lock_guard lock(state().mutex);
    state().script = script;
}

Script script() {
    std::lock_guard lock(state().mutex);
    return state().script;
}

Calls calls() {
    std::lock_guard lock(state().mutex);
    return state().calls;
}

void releaseFreeScan() {
    std::lock_guard lock(state().mutex);
    state().releasedFlag = true;
    state().released.notify_all();
}

bool freeScanWaiting() {
    std::lock_guard lock(state().mutex);
    return state().waiting;
}

}  // namespace fake

using fake::state;

namespace quorvex {

void setExportedLocalSide(const LocalSide& side) {
    std::lock_guard lock(state().mutex);
    state().side = side;
}

LocalSide exportedLocalSide() {
    std::lock_guard lock(state().mutex);
    return state().side;
}

void setExportedScanProgress(std::function<void(int, int)> progress) {
    std::lock_guard lock(state().mutex);
    state().progress = std::move(progress);
}

bool lastExportedScanLackedArp() {
    return fake::t_lastScanLackedArp;
}

ScanBreak lastExportedScanBreak() {
    return fake::t_lastScanBreak;
}

std::vector<Adapter> listAdapters() {
    std::lock_guard lock(state().mutex);
    return state().script.adapters;
}

std::optional<LocalInterface> findLocalInterface(const LocalSide& side) {
    std::lock_guard lock(state().mutex);
    for (const Adapter& adapter : state().script.adapters) {
        const bool chosen = side.interfaceName.empty() && !side.address
                                ? state().script.ruleChooses == adapter.name
                                : (side.interfaceName.empty() || side.interfaceName == adapter.name) &&
                                      (!side.address || *side.address == adapter.address);
        if (chosen)
            return LocalInterface{adapter.name, 0, adapter.address, maskOfPrefix(adapter.prefixLength),
                                  Ipv4Address::parse(state().script.gateway).value_or(Ipv4Address{})};
    }
    return std::nullopt;
}

// Printers answer ARP for the address they are at, other hosts for what the script says they hold.
ConflictProbeResult probeAddressConflicts(const std::vector<Ipv4Address>& targets,
                                          const ConflictProbeOptions&) {
    std::lock_guard lock(state().mutex);
    ConflictProbeResult result;
    std::vector<std::string> asked;
    for (const Ipv4Address& target : targets)
        asked.push_back(target.toString());
    state().calls.probes.push_back(asked);
    state().calls.order.emplace_back("probe");
    const fake::Script& script = state().script;
    if (!script.arpStarts) {
        result.status = Status::StartupFailed;
        return result;
    }
    for (const Ipv4Address& target : targets) {
        AddressClaims claims;
        claims.address = target;
        if (const auto held = script.heldBy.find(target.toString()); held != script.heldBy.end())
            claims.answeredBy.push_back(*MacAddress::parse(held->second));
        for (const fake::PrinterText& printer : fake::printerTexts(script))
            if (printer.address == target.toString())
                if (const auto mac = MacAddress::parse(printer.mac)) claims.answeredBy.push_back(*mac);
        result.addresses.push_back(claims);
    }
    return result;
}

DiscoveryResult discoverPrinters(const DiscoveryOptions&) {
    std::lock_guard lock(state().mutex);
    ++state().calls.discoveries;
    DiscoveryResult result;
    for (const fake::PrinterText& printer : fake::printerTexts(state().script))
        result.printers.push_back(
            {printer.mac, printer.serial, Ipv4Address::parse(printer.address).value_or(Ipv4Address{})});
    return result;
}

// No other program assigns in a GUI test: the lock is always had (the page core's tests script it).
AssignmentLock lockAssignments(std::chrono::milliseconds) {
    AssignmentLock lock;
    lock.state = AssignmentLock::State::Held;
    return lock;
}

// A printer is found where the records say it is; ARP there is what the probe above sees.
ConfirmationResult confirmAssignments(const std::vector<ConfirmTarget>& targets, const ConfirmationOptions&) {
    std::vector<std::size_t> found;
    std::vector<Ipv4Address> addresses;
    ConfirmationResult result;
    result.targets.resize(targets.size());
    {
        std::lock_guard lock(state().mutex);
        ++state().calls.discoveries;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!targets[i].sent) continue;
            for (const fake::PrinterText& printer : fake::printerTexts(state().script)) {
                if (MacAddress::parse(printer.mac) != targets[i].mac) continue;
                result.targets[i].answersFrom = Ipv4Address::parse(printer.address);
                if (result.targets[i].answersFrom == targets[i].address) {
                    found.push_back(i);
                    addresses.push_back(targets[i].address);
                }
                break;
            }
        }
    }
    const ConflictProbeResult probed =
        addresses.empty() ? ConflictProbeResult{} : probeAddressConflicts(addresses, ConflictProbeOptions{});
    judgeByProbe(result.targets, targets, found, probed);
    for (std::size_t i = 0; i < targets.size(); ++i)
        settleConfirmation(result.targets[i], targets[i],
                           std::find(found.begin(), found.end(), i) != found.end(), targets[i].replied);
    return result;
}

}  // namespace quorvex

CQuorvexDLL::CQuorvexDLL() = default;
CQuorvexDLL& CQuorvexDLL::operator=(const CQuorvexDLL&) = default;

int CQuorvexDLL::fnGetPrinterInfo(char (*records)[46], int* count) {
    std::lock_guard lock(state().mutex);
    auto& calls = state().calls;
    ++calls.printerSearches;
    calls.sides.push_back(state().side);
    calls.printerCountsIn.push_back(*count);
    calls.order.emplace_back("printers");
    const auto& script = state().script;
    if (script.printerResult < 0) return script.printerResult;
    const int n = std::min(*count, static_cast<int>(script.printers.size()));
    for (int i = 0; i < n; ++i)
        fake::copySlot(records[i], PRINTER_RECORD_SIZE, script.printers[i]);
    *count = n;
    return script.printerResult;
}

int CQuorvexDLL::fnBatchSetAddr(char (*entries)[35], int* count, char (*replies)[46], char* gateway,
                                char* mask) {
    std::lock_guard lock(state().mutex);
    fake::BatchCall call;
    call.countIn = *count;
    for (int i = 0; i < *count; ++i) {
        if (entries[i][0] != 0)
            call.entries.emplace_back(i, std::string(entries[i], strnlen(entries[i], BATCH_ENTRY_SIZE)));
    }
    call.gatewayGiven = gateway != nullptr;
    call.maskGiven = mask != nullptr;
    if (gateway) call.gateway = gateway;
    if (mask) call.mask = mask;
    state().calls.batches.push_back(call);
    state().calls.sides.push_back(state().side);
    state().calls.order.emplace_back("batch");
    auto& script = state().script;
    if (script.batchResult < 0) return script.batchResult;
    if (script.printersMove) {
        for (const auto& [slot, entry] : call.entries) {
            const std::string mac = entry.substr(0, entry.find('\n'));
            for (std::string& record : script.printers)
                if (record.rfind(mac + "\n", 0) == 0)
                    record = record.substr(0, record.rfind('\n') + 1) + entry.substr(entry.find('\n') + 1);
        }
    }
    const int n = std::min(REPLY_SLOTS + 0, static_cast<int>(script.replies.size()));
    for (int i = 0; i < n; ++i)
        fake::copySlot(replies[i], REPLY_RECORD_SIZE, script.replies[i]);
    *count = n;
    return script.batchResult;
}

int CQuorvexDLL::fnGetOfflineAddr(char (*addresses)[16], int* count) {
    std::unique_lock lock(state().mutex);
    ++state().calls.freeScans;
    state().calls.sides.push_back(state().side);
    if (state().script.progressEnded > 0 && state().progress) {
        // reported as the real scan does, from the calling thread, outside the fake's lock
        const auto progress = state().progress;
        const int ended = state().script.progressEnded;
        lock.unlock();
        progress(ended, 254);
        lock.lock();
    }
    state().calls.freeCountsIn.push_back(*count);
    state().calls.order.emplace_back("free");
    if (state().script.holdFreeScan) {
        state().waiting = true;
        state().released.wait(lock, [] { return state().releasedFlag; });
        state().waiting = false;
        state().releasedFlag = false;
    }
    const auto& script = state().script;
    fake::t_lastScanLackedArp = script.freeResult < 0 && script.freeLacksArp;
    fake::t_lastScanBreak = script.freeResult < 0 ? script.freeBreak : quorvex::ScanBreak::None;
    if (script.freeResult < 0) return script.freeResult;
    if (*count < FREE_SLOTS) return QUORVEX_ERR_STARTUP;
    const int n = std::min(*count, static_cast<int>(script.freeAddresses.size()));
    for (int i = 0; i < n; ++i)
        fake::copySlot(addresses[i], FREE_ADDRESS_SIZE, script.freeAddresses[i]);
    *count = n;
    return script.freeResult;
}

int CQuorvexDLL::Str2Hex(char*, char*) {
    return -1;
}
char CQuorvexDLL::HexChar(char) {
    return 16;
}
