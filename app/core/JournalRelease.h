// 操作记录's 释放保留: the user ends the reservation of an address (a printer that is gone for good,
// or one whose address is to go to another): the journal gets a "released" row, as the command
// line's release writes it, and the address is free again for every face.
#pragma once

#include <optional>

#include "core/JournalList.h"
#include "core/PageServices.h"
#include "quorvex/local_side.h"
#include "quorvex/reservations.h"

namespace qvx::core {

/// The reservation a row of the list names: its new address's, else the one its printer holds.
std::optional<quorvex::Reservation> reservationOfRow(const JournalListRow& row,
                                                     const quorvex::Reservations& reservations);

/// Writes the row that releases `reservation` (face "desktop", command "release") with the PC's
/// side `local`; the message when it could not be written.
std::optional<UserText> writeRelease(const quorvex::Reservation& reservation,
                                     const std::optional<quorvex::LocalInterface>& local);

/// The button over the selected `row` (none: no row selected): reads the journal's reservations,
/// asks whether to release the row's reservation (naming its printer) and writes the release.
/// Every refusal and failure is shown. True when released: the list is to be read again.
bool releaseFromJournalList(PageUi& ui, const JournalListRow* row,
                            const std::optional<quorvex::LocalInterface>& local);

}  // namespace qvx::core
