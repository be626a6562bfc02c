#include "core/Records.h"

#include <algorithm>
#include <cstring>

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
    return {slotText(record + kSerialOffset, kSerialLength), slotText(record, kMacLength),
            slotText(record + kAddressOffset, kAddressLength)};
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
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned minimum = 0;
        unsigned value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, value = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, value = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, value = lead & 0x07u;
        } else {
            return DeviceEncoding::Gbk;
        }
        if (i + extra >= text.size()) return DeviceEncoding::Gbk;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return DeviceEncoding::Gbk;
            value = (value << 6) | (next & 0x3Fu);
        }
        // overlong forms, surrogates and values past U+10FFFF are not UTF-8
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return DeviceEncoding::Gbk;
        i += extra + 1;
    }
    return DeviceEncoding::Utf8;
}

}  // namespace qvx::core
