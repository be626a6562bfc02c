// The local page's batch table of saved entries, the rule that pairs printers with free addresses
// (one-key, and the command line's), and the manual input's first check.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvexDLL.h"
#include "core/Records.h"
#include "core/Texts.h"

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
/// The address of a free-list row's text, without the mark.
std::string freeRowAddress(std::string_view text);

/// The message of a batch: every non-empty reply (device texts), in order, one per line.
UserText batchMessage(const std::vector<std::string>& replies);

/// Printer i takes free address i, both in the orders the library returned them. A printer past
/// the last free address gets none; one that `addressable` refuses is left out and keeps its index.
enum class Pairing { Paired, NoFreeAddress, NotAddressable };
std::vector<Pairing> pairInOrder(std::size_t printerCount, std::size_t freeCount,
                                 const std::function<bool(std::size_t printer)>& addressable);

/// The manual input is taken only when gateway, address and mask are all given and none is
/// "0.0.0.0" (what an address control left blank reads).
bool isValidManualInput(std::string_view gateway, std::string_view ip, std::string_view mask);

}  // namespace qvx::core
