#include "core/CsvExport.h"

#include <string_view>

#include "core/ShownLists.h"
#include "core/Texts.h"
#include "quorvex/shown_text.h"

namespace qvx::core {

namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kLineEnd = "\r\n";

void appendRow(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += quorvex::csvField(fields[i]);
    }
    out += kLineEnd;
}

}  // namespace

std::string listsCsv(const std::vector<PrinterFields>& printers,
                     const std::vector<std::string>& freeAddresses) {
    std::string out = kByteOrderMark;
    appendRow(out, {kSerialHeading, kMacHeading, kAddressHeading, kPlannedHeading});
    for (const PrinterFields& row : printers) {
        // the address a printer answered with and the one saved for it, each in its own column
        const RowAddress address = rowAddress(row.address);
        appendRow(out, {row.serial, row.mac, address.current, address.planned});
    }
    out += kLineEnd;
    appendRow(out, {kFreeHeading});
    for (const std::string& address : freeAddresses)
        appendRow(out, {address});
    return out;
}

std::string journalListCsv(const std::vector<JournalListRow>& rows) {
    std::string out = kByteOrderMark;
    appendRow(out, std::vector<std::string>(std::begin(kJournalHeadings), std::end(kJournalHeadings)));
    for (const JournalListRow& row : rows)
        appendRow(out, journalListCells(row, true));
    return out;
}

}  // namespace qvx::core
