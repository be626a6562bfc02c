// The records as the pages read and write them: the fields of a printer record, the batch entry,
// the reply texts. Texts stay the device's bytes (GBK or ASCII); a front-end decodes them where it
// shows them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvexDLL.h"

namespace qvx::core {

/// Where the program reads a printer record, and the columns of a printer list.
inline constexpr int kMacLength = 17;
inline constexpr int kSerialOffset = 18;
inline constexpr int kSerialLength = 10;
inline constexpr int kAddressOffset = 29;
inline constexpr int kAddressLength = 15;
inline constexpr int kSerialColumn = 0;
inline constexpr int kMacColumn = 1;
inline constexpr int kAddressColumn = 2;
/// Rows of a printer list are this many pixels high.
inline constexpr int kRowHeight = 25;

/// The text of a slot: up to its first zero byte, at most `size` bytes.
std::string slotText(const char* slot, std::size_t size);

/// One printer as a list row shows it.
struct PrinterFields {
    std::string serial;
    std::string mac;
    std::string address;
};

/// The fields of a printer record, each cut at its zero byte and its length and made harmless
/// (quorvex::shownDeviceText: controls escaped, GBK and UTF-8 characters kept).
PrinterFields readPrinterRecord(const PrinterRecord& record);

/// The first `count` records (clamped to the array), in the order the library returned them.
std::vector<PrinterFields> readPrinters(const PrinterRecord* records, int count);

/// The address texts of the first `count` free-address slots (clamped), in library order.
std::vector<std::string> readFreeAddresses(const FreeAddress* addresses, int count);

/// Clears `entry` and writes the MAC text, a line feed and the address text into it, each cut
/// to what its field holds.
void writeBatchEntry(BatchEntry& entry, std::string_view mac, std::string_view address);

/// The reply texts of the first `count` reply slots (clamped), in order.
std::vector<std::string> readReplies(const ReplyRecord* replies, int count);

/// How a device text is to be decoded: UTF-8 when it is valid UTF-8, else GBK (code page 936),
/// as the printers send.
enum class DeviceEncoding { Utf8, Gbk };
DeviceEncoding deviceEncoding(std::string_view text);

}  // namespace qvx::core
