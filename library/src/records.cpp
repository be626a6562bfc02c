#include "records.h"

#include <algorithm>
#include <cstring>

#include "datagrams.h"

namespace quorvex::records {
namespace {

constexpr std::size_t kAddressTextLength = 15;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/// The next whitespace-delimited word of `text`, consumed from it.
std::string_view nextWord(std::string_view& text) {
    std::size_t start = 0;
    while (start < text.size() && isSpace(text[start]))
        ++start;
    std::size_t end = start;
    while (end < text.size() && !isSpace(text[end]))
        ++end;
    const std::string_view word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

}  // namespace

std::string printerRecordText(const PrinterInfo& printer) {
    std::string text(printer.mac.substr(0, wire::kMacTextLength));
    text += '\n';
    text += printer.serial.substr(0, wire::kSerialLength);
    text += '\n';
    text += printer.address.toString();
    return text;
}

void writeSlot(char* slot, std::size_t size, std::string_view text) {
    if (size == 0) return;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(slot, text.data(), length);
    slot[length] = '\0';
}

std::string_view readSlot(const char* slot, std::size_t size) {
    const void* zero = std::memchr(slot, '\0', size);
    return {slot, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - slot) : size};
}

std::optional<AssignEntry> readBatchEntry(const char* slot, std::size_t size) {
    if (size == 0 || slot[0] == '\0') return std::nullopt;
    std::string_view text = readSlot(slot, size);
    // The slot's texts are read leniently, as callers of the exported class fill them: the MAC
    // text's hexadecimal pairs without the "-", each address part's low eight bits.
    AssignEntry entry;
    entry.mac.bytes = wire::macFieldFromText(nextWord(text).substr(0, wire::kMacTextLength));
    entry.address.octets = wire::octetsFromText(nextWord(text).substr(0, kAddressTextLength));
    return entry;
}

}  // namespace quorvex::records
