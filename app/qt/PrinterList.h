// The Qt edge of the pages' core: the printer search into a list, and the texts between the core's
// 8-bit form and the widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "QuorvexDLL.h"
#include "core/Records.h"
#include "core/Texts.h"

class QWidget;

namespace qvx {

class ListView;

/// A device text: decoded as the core's rule says (UTF-8 when valid, else GBK).
QString fromDeviceText(std::string_view text);
/// A text for a record slot, in GBK.
QByteArray toDeviceText(const QString& text);
/// A program text of the core (the source's UTF-8).
QString fromProgramText(std::string_view text);
/// A message of the core, each part decoded by where it came from.
QString fromUserText(const core::UserText& text);

/// "<command>失败：<step>。" for a negative result of the call behind `command`.
QString failureMessage(const char* command, int result);

/// The batch table slot of the printer in `row` of a printer list, wherever a sort moved it;
/// -1 for a row the list does not have.
int batchSlot(const ListView& list, int row);

/// Searches the printers and lists them in `list`: empties it (items and columns), calls
/// fnGetPrinterInfo, adds `extendedStyles`, inserts the columns 序列号 / MAC地址 / IP地址 (each
/// showing its widest text whole, core/PageFit.h) and one row per printer at position 0 (so the
/// last answer stands first), each keeping its batch table slot, rows 25 pixels high.
/// After a failed search the list has its columns and no rows, and a message box over `page`
/// names the failed step. Returns the library's result; `found` (when given) gets the printers
/// as the library returned them.
int FillPrinterList(QWidget* page, CQuorvexDLL& library, ListView& list, unsigned extendedStyles,
                    std::vector<core::PrinterFields>* found = nullptr);

}  // namespace qvx
