// The exported class: fills the core's options with the fixed constants and moves values
// between the core and the caller's fixed-size slots.
#include <cstring>
#include <mutex>
#include <optional>

#include "QuorvexDLL.h"
#include "datagrams.h"
#include "exported_services.h"
#include "free_table.h"
#include "quorvex/assignment.h"
#include "quorvex/discovery.h"
#include "quorvex/exported_choice.h"
#include "quorvex/free_scan.h"
#include "records.h"

using namespace quorvex;

namespace {

std::size_t capacityOf(const int* count) {
    return *count > 0 ? static_cast<std::size_t>(*count) : 0;
}

struct ExportedChoice {
    std::mutex lock;
    LocalSide local;
    std::function<void(int, int)> scanProgress;
    std::optional<Services> services;  ///< a test's; none: the running system's
};

ExportedChoice& exportedChoice() {
    static ExportedChoice choice;
    return choice;
}

// per thread, as the result it explains: a scan on another thread does not change it
thread_local bool t_lastScanLackedArp = false;
thread_local ScanBreak t_lastScanBreak = ScanBreak::None;

}  // namespace

namespace quorvex {

void setExportedLocalSide(const LocalSide& side) {
    const std::lock_guard<std::mutex> lock(exportedChoice().lock);
    exportedChoice().local = side;
}

LocalSide exportedLocalSide() {
    const std::lock_guard<std::mutex> lock(exportedChoice().lock);
    return exportedChoice().local;
}

void setExportedScanProgress(std::function<void(int, int)> progress) {
    const std::lock_guard<std::mutex> lock(exportedChoice().lock);
    exportedChoice().scanProgress = std::move(progress);
}

bool lastExportedScanLackedArp() {
    return t_lastScanLackedArp;
}

ScanBreak lastExportedScanBreak() {
    return t_lastScanBreak;
}

Services exportedServices() {
    const std::lock_guard<std::mutex> lock(exportedChoice().lock);
    return exportedChoice().services.value_or(systemServices());
}

void setExportedServices(const Services* services) {
    const std::lock_guard<std::mutex> lock(exportedChoice().lock);
    if (services)
        exportedChoice().services.emplace(*services);
    else
        exportedChoice().services.reset();
}

}  // namespace quorvex

namespace {

std::function<void(int, int)> exportedScanProgress() {
    const std::lock_guard<std::mutex> lock(exportedChoice().lock);
    return exportedChoice().scanProgress;
}

}  // namespace

CQuorvexDLL::CQuorvexDLL() = default;

CQuorvexDLL& CQuorvexDLL::operator=(const CQuorvexDLL&) {
    return *this;
}

int CQuorvexDLL::fnGetPrinterInfo(char (*records)[46], int* count) {
    if (!count) return QUORVEX_OK;  // no count: nothing may be written
    DiscoveryOptions options;
    options.local = exportedLocalSide();
    options.capacity = capacityOf(count);
    const DiscoveryResult result = discoverPrinters(exportedServices(), options);
    if (result.status != Status::Ok) return static_cast<int>(result.status);
    for (std::size_t i = 0; i < result.printers.size(); ++i)
        records::writeSlot(records[i], PRINTER_RECORD_SIZE, records::printerRecordText(result.printers[i]));
    *count = static_cast<int>(result.printers.size());
    return QUORVEX_OK;
}

int CQuorvexDLL::fnBatchSetAddr(char (*entries)[35], int* count, char (*replies)[46], char* gateway,
                                char* mask) {
    if (!count) return QUORVEX_OK;
    std::vector<AssignEntry> batch;
    for (int slot = 0; slot < *count; ++slot) {
        if (std::optional<AssignEntry> entry = records::readBatchEntry(entries[slot], BATCH_ENTRY_SIZE))
            batch.push_back(std::move(*entry));
    }
    AssignmentOptions options;
    options.local = exportedLocalSide();
    options.capacity = capacityOf(count);
    options.maxRequestsPerSecond = 0;  // the fixed class sends every copy back to back
    if (gateway && mask) options.params = NetParams{wire::paramFromText(mask), wire::paramFromText(gateway)};
    const AssignmentResult result = assignAddresses(exportedServices(), batch, options);
    if (result.status != Status::Ok) return static_cast<int>(result.status);
    for (std::size_t i = 0; i < result.replies.size(); ++i)
        records::writeSlot(replies[i], REPLY_RECORD_SIZE, result.replies[i]);
    *count = static_cast<int>(result.replies.size());
    return QUORVEX_OK;
}

int CQuorvexDLL::fnGetOfflineAddr(char (*addresses)[16], int* count) {
    FreeScanOptions options;
    options.local = exportedLocalSide();
    options.progress = exportedScanProgress();
    const FreeScanResult result = scanFreeTable(exportedServices(), options);
    t_lastScanLackedArp = result.status == Status::StartupFailed && result.arpUnavailable;
    t_lastScanBreak = result.broken;
    if (result.status != Status::Ok) return static_cast<int>(result.status);
    // The scan runs in full before the count is checked, as callers of this class expect.
    if (!count || *count < FREE_SLOTS) return QUORVEX_ERR_STARTUP;
    for (std::size_t i = 0; i < result.freeAddresses.size(); ++i)
        records::writeSlot(addresses[i], FREE_ADDRESS_SIZE, result.freeAddresses[i].toString());
    *count = static_cast<int>(result.freeAddresses.size());
    return QUORVEX_OK;
}

int CQuorvexDLL::Str2Hex(char* text, char* bytes) {
    const std::size_t length = std::strlen(text);
    return str2Hex({text, length}, reinterpret_cast<std::uint8_t*>(bytes), length);
}

char CQuorvexDLL::HexChar(char digit) {
    return static_cast<char>(hexChar(digit));
}
