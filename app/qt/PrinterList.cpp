#include "PrinterList.h"

#include <QFontMetrics>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

#include "ListView.h"
#include "MessageBox.h"
#include "QuorvexDLL.h"
#include "core/Batch.h"
#include "core/LibraryServices.h"
#include "core/PageFit.h"
#include "core/Reserved.h"

namespace qvx {

QString fromDeviceText(std::string_view text) {
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    if (core::deviceEncoding(text) == core::DeviceEncoding::Utf8) return QString::fromUtf8(bytes);
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) return gbk.decode(bytes);
    return QString::fromLatin1(bytes);
}

QByteArray toDeviceText(const QString& text) {
    QStringEncoder gbk("GBK");
    if (gbk.isValid()) return gbk.encode(text);
    return text.toLatin1();
}

QString fromProgramText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString fromUserText(const core::UserText& text) {
    QString result;
    for (const core::TextPart& part : text)
        result += part.fromDevice ? fromDeviceText(part.text) : fromProgramText(part.text);
    return result;
}

QString failureMessage(const char* command, int result) {
    return fromProgramText(core::failureMessage(command, result));
}

int batchSlot(const ListView& list, int row) {
    return row >= 0 && row < list.itemCount() ? list.itemData(row) : -1;
}

int FillPrinterList(QWidget* page, CQuorvexDLL& library, ListView& list, unsigned extendedStyles,
                    std::vector<core::PrinterFields>* found) {
    if (found) found->clear();
    list.deleteAllItems();
    while (list.deleteColumn(0)) {
    }

    PrinterRecord records[PRINTER_SLOTS];
    std::memset(records, 0, sizeof records);
    int count = PRINTER_SLOTS;
    const int result = library.fnGetPrinterInfo(records, &count);

    // the client width: inside the border, no scroll bar yet
    const int width = list.contentsRect().width();
    list.setExtendedStyle(list.extendedStyle() | extendedStyles);
    const QFontMetrics metrics = list.fontMetrics();
    const core::PrinterColumnWidths widths = core::printerColumnWidths(
        width, list.scrollBarWidth(), list.cellMargin(),
        [&metrics](std::string_view text) { return metrics.horizontalAdvance(fromProgramText(text)); });
    list.insertListColumn(core::kSerialColumn, fromProgramText(core::kSerialHeading), Qt::AlignHCenter,
                          widths.serial, core::printerColumnOrder(core::kSerialColumn));
    list.insertListColumn(core::kMacColumn, fromProgramText(core::kMacHeading), Qt::AlignHCenter, widths.mac,
                          core::printerColumnOrder(core::kMacColumn));
    list.insertListColumn(core::kAddressColumn, fromProgramText(core::kAddressHeading), Qt::AlignLeft,
                          widths.address, core::printerColumnOrder(core::kAddressColumn));

    if (result < 0) {
        showMessage(page, failureMessage(core::kSearchPrintersCommand, result));
        return result;
    }
    const std::vector<core::PrinterFields> printers = core::readPrinters(records, count);
    if (found) *found = printers;
    // where the printers are now ends the reservations of those found elsewhere
    const std::optional<core::UserText> unlearned =
        core::learnFromSearch(printers, core::LibraryServices(library).localInterface());
    for (const core::PrinterFields& printer : printers) {
        const int item = list.insertItem(0, fromDeviceText(printer.serial));
        list.setItemText(item, core::kMacColumn, fromDeviceText(printer.mac));
        list.setItemText(item, core::kAddressColumn, fromDeviceText(printer.address));
    }
    for (int row = 0; row < list.itemCount(); ++row)
        list.setItemData(row, core::batchSlotOfRow(row));
    list.setSmallImageHeight(core::kRowHeight);
    if (unlearned) showMessage(page, fromUserText(*unlearned));
    return result;
}

}  // namespace qvx
