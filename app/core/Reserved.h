// The record's reservations as the pages meet them: an address the journal keeps for a printer
// (off, asleep, unplugged) is never offered as free and never given to another printer, by any
// sending of the pages. The rule itself is the core API's (quorvex::Reservations); this is where
// the pages read it, say it, and teach the record what their searches saw.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Records.h"
#include "core/Texts.h"
#include "quorvex/local_side.h"
#include "quorvex/reservations.h"

namespace qvx::core {

/// The reservations of the journal ($QUORVEX_JOURNAL or the user's state folder): its current
/// file with its checkpoint. A journal that cannot be found or does not exist yet keeps none.
quorvex::ReservationsRead readPageReservations();

/// "IP地址 203.0.113.60 已保留给打印机 QV0042（02-51-56-00-00-02，自 2026-12-17 22:44:33 起）。"
/// (the time as the PC's local time).
std::string reservedNote(const quorvex::Reservation& reservation);
/// Why `address` may not be given to the printer `mac` (texts as the lists show them): another
/// printer holds its reservation. None when no other printer does (its own is no refusal).
std::optional<std::string> reservedRefusal(const quorvex::Reservations& reservations,
                                           std::string_view address, std::string_view mac);

/// The free list as the pages show it: the addresses the scan found less the reserved ones.
struct FreeListing {
    std::vector<std::string> addresses;  ///< in the order given (freeListing: by address)
    std::size_t reservedLeftOut = 0;
    bool unread = false;  ///< the journal could not be read: nothing was left out
};
/// `found` without the addresses `reservations` keeps (for whichever printer).
FreeListing withoutReserved(const std::vector<std::string>& found, const quorvex::Reservations& reservations);
/// `found` without the addresses the journal keeps (readPageReservations), sorted by address.
FreeListing freeListing(const std::vector<std::string>& found);
/// The note under the free list: how many were left out and why; empty when none was.
std::string freeListNote(const FreeListing& listing);

/// What a search of the pages saw, taught to the journal: a "seen" row (face "desktop",
/// `command`) for each printer found away from the address the record keeps for it, which ends
/// that reservation, in `reservations` too once written. Nothing is written when nothing
/// changed. A row that cannot be written is no failure of the search: the warning, else none.
std::optional<UserText> learnFromSearch(quorvex::Reservations& reservations,
                                        const std::vector<PrinterFields>& found,
                                        const std::optional<quorvex::LocalInterface>& local,
                                        const char* command);
/// The same over the journal's reservations as they are now (a search of a page).
std::optional<UserText> learnFromSearch(const std::vector<PrinterFields>& found,
                                        const std::optional<quorvex::LocalInterface>& local);

}  // namespace qvx::core
