// The lists of the pages as one CSV file that spreadsheet programs open as they should: UTF-8
// with a byte-order mark, CRLF line ends, fields quoted where RFC 4180 asks for it.
#pragma once

#include <string>
#include <vector>

#include "core/JournalList.h"
#include "core/Records.h"

namespace qvx::core {

/// The printer list (序列号, MAC地址, IP地址, 待设置IP地址: a row's address cell split by
/// rowAddress into the address the printer answered with and the one saved for it) and, after an
/// empty line, the free list (可用空闲IP地址), each under its heading, rows in the lists' order. Texts and
/// headings are program texts: UTF-8 in the Qt build; a GBK build turns the result into UTF-8 before writing.
/// Every field is written by quorvex::csvField, which keeps a formula start from running.
std::string listsCsv(const std::vector<PrinterFields>& printers,
                     const std::vector<std::string>& freeAddresses);

/// The 操作记录 list under its headings (时间, 序列号, ...), rows in the list's order. Headings and
/// outcome words are program texts, the rows' other texts the journal's UTF-8.
std::string journalListCsv(const std::vector<JournalListRow>& rows);

}  // namespace qvx::core
