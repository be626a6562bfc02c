// What both pages share: the printer search into a list, the device's 8-bit texts, and the
// wording of a failed library call.
#pragma once

#include <QByteArray>
#include <QString>

#include "QuorvexDLL.h"

class QWidget;

namespace qvx {

class ListView;

/// Where the program reads a printer record, and the columns of a printer list.
inline constexpr int kMacLength = 17;
inline constexpr int kSerialOffset = 18;
inline constexpr int kSerialLength = 10;
inline constexpr int kAddressOffset = 29;
inline constexpr int kAddressLength = 15;
inline constexpr int kMacColumn = 1;
inline constexpr int kAddressColumn = 2;

/// Clears `entry` and writes the MAC text, a line feed and the address text into it.
void writeBatchEntry(BatchEntry& entry, const QByteArray& mac, const QByteArray& address);

/// A device text: UTF-8 when it is valid UTF-8, else GBK (code page 936), as the printers send.
/// Reads up to the first zero byte, at most `size` bytes.
QString fromDeviceText(const char* text, int size);
/// A text for a record slot, in GBK.
QByteArray toDeviceText(const QString& text);

/// The step a library result names, in the program's language ("无法绑定本地端口…").
QString describeResult(int result);
/// "<command>失败：<step>。" for a negative result of the call behind `command`.
QString failureMessage(const QString& command, int result);

/// Searches the printers and lists them in `list`: empties it (items and columns), calls
/// fnGetPrinterInfo, adds `extendedStyles`, inserts the columns 序列号 / MAC地址 / IP地址 and one
/// row per printer at position 0 (so the last answer stands first), rows 25 pixels high.
/// After a failed search the list has its columns and no rows, and a message box over `page`
/// names the failed step. Returns the library's result.
int FillPrinterList(QWidget* page, CQuorvexDLL& library, ListView& list, unsigned extendedStyles);

}  // namespace qvx
