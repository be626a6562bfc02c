// The caller's fixed-size slots hold any bytes: the slot readers stay inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QuorvexDLL.h"
#include "records.h"

using namespace quorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly one slot, so that a read past it is caught.
    std::vector<char> slot(BATCH_ENTRY_SIZE);
    std::memcpy(slot.data(), data, std::min<std::size_t>(size, slot.size()));
    // Any bytes give an entry of typed values or none; the reader must only stay in the slot.
    if (slot[0] == '\0' && records::readBatchEntry(slot.data(), slot.size())) std::abort();
    if (records::readSlot(slot.data(), slot.size()).size() > slot.size()) std::abort();

    PrinterInfo printer;
    printer.mac.assign(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
    printer.serial = printer.mac;
    std::vector<char> record(PRINTER_RECORD_SIZE);
    records::writeSlot(record.data(), record.size(), records::printerRecordText(printer));
    if (record.back() != 0) std::abort();
    return 0;
}
