// The local page's batch: the table of saved entries (a printer's row, saved with its new
// address), the save rules, and the sending of what was saved.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvexDLL.h"
#include "core/PageServices.h"
#include "core/Records.h"
#include "core/SendRun.h"
#include "core/Texts.h"
#include "quorvex/local_side.h"

namespace qvx::core {

using BatchTable = BatchEntry[BATCH_SLOTS];

void clearTable(BatchTable& table);

/// The slot of the printer a freshly filled printer list shows in `row`: slot r for row r. The
/// printer keeps its slot when a sort moves its row.
inline int batchSlotOfRow(int row) {
    return row;
}

/// Whether the local page may save: `row` is the row last double-clicked (-1 for none) of a list
/// of `rowCount` rows, `mac` that row's MAC text. nullptr when it may, else the message to show.
const char* saveRefusal(int row, int rowCount, std::string_view mac);
/// Writes the entry of a row that saveRefusal let through into its slot, replacing what was there.
void saveEntry(BatchTable& table, int row, std::string_view mac, std::string_view address);

/// The MAC text of the slot other than `exceptRow` that holds `address`; none when no slot does.
std::optional<std::string> savedFor(const BatchTable& table, std::string_view address, int exceptRow = -1);
/// A free-list row's text for `address`: with kSavedMark when a slot of `table` holds it.
std::string freeRowText(std::string_view address, const BatchTable& table);
/// The saved entries carried to a printer list searched again after a sending: row r (of a list
/// just filled, so in slot r) is `rowMacs[r]`'s printer; it keeps the address `before` saved for
/// its MAC unless the sending gave that address (`given`), as a printer it moved keeps its plan.
/// Fills `after` (cleared first); the address planned for each row, empty where none is.
std::vector<std::string> carrySaved(const BatchTable& before, const std::vector<std::string>& given,
                                    const std::vector<std::string>& rowMacs, BatchTable& after);
/// The address of a free-list row's text, without the mark.
std::string freeRowAddress(std::string_view text);

/// Whether the local page may save the four boxes for `row` (of `rowCount`, MAC text `mac`): a
/// row is chosen and has a MAC, no box is empty, the address passes the rules with the adapter's
/// mask and gateway, no other slot of `table` holds it and the journal keeps it for no other
/// printer (readPageReservations). None when it may, else the message.
std::optional<std::string> saveProblem(int row, int rowCount, std::string_view mac,
                                       const std::array<std::string, 4>& boxes, const BatchTable& table,
                                       const std::optional<quorvex::LocalInterface>& local,
                                       std::span<const quorvex::Ipv4Address> ownAddresses);

/// The targets of the local page's batch, one per saved slot of `table`; the serial number and
/// current address come from the printer of `found` (as the search found them) with its MAC.
std::vector<SendTarget> batchTargets(const BatchEntry* table, int slots,
                                     const std::vector<PrinterFields>& found);
/// The batch of the saved slots: checked, its plan shown and asked about (SendPlan; nothing is
/// sent on 取消), then sent (sendChecked, with `found` as the printers the list shows); the new
/// addresses of the targets that were sent.
std::vector<std::string> runBatch(PageUi& ui, PageServices& services, const BatchEntry* table, int slots,
                                  const std::vector<PrinterFields>& found);

}  // namespace qvx::core
