#include "core/Records.h"

#include <algorithm>
#include <cstring>

#include "quorvex/shown_text.h"

namespace qvx::core {

namespace {

std::size_t clampedCount(int count, int slots) {
    return static_cast<std::size_t>(std::clamp(count, 0, slots));
}

}  // namespace

std::string slotText(const char* slot, std::size_t size) {
    return std::string(slot, strnlen(slot, size));
}

PrinterFields readPrinterRecord(const PrinterRecord& record) {
    // Any host can answer a search: what it wrote is shown only made harmless.
    const auto field = [&](int offset, int length) {
        return quorvex::shownDeviceText(slotText(record + offset, static_cast<std::size_t>(length)));
    };
    return {field(kSerialOffset, kSerialLength), field(0, kMacLength), field(kAddressOffset, kAddressLength)};
}

std::vector<PrinterFields> readPrinters(const PrinterRecord* records, int count) {
    std::vector<PrinterFields> printers;
    for (std::size_t i = 0; i < clampedCount(count, PRINTER_SLOTS); ++i)
        printers.push_back(readPrinterRecord(records[i]));
    return printers;
}

std::vector<std::string> readFreeAddresses(const FreeAddress* addresses, int count) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < clampedCount(count, FREE_SLOTS); ++i)
        texts.push_back(slotText(addresses[i], FREE_ADDRESS_SIZE));
    return texts;
}

void writeBatchEntry(BatchEntry& entry, std::string_view mac, std::string_view address) {
    std::memset(entry, 0, sizeof entry);
    mac = mac.substr(0, kMacLength);
    address = address.substr(0, kAddressLength);
    std::memcpy(entry, mac.data(), mac.size());
    entry[mac.size()] = '\n';
    std::memcpy(entry + mac.size() + 1, address.data(), address.size());
}

std::vector<std::string> readReplies(const ReplyRecord* replies, int count) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < clampedCount(count, REPLY_SLOTS); ++i)
        texts.push_back(slotText(replies[i], REPLY_RECORD_SIZE));
    return texts;
}

DeviceEncoding deviceEncoding(std::string_view text) {
    return quorvex::isValidUtf8(text) ? DeviceEncoding::Utf8 : DeviceEncoding::Gbk;
}

}  // namespace qvx::core
