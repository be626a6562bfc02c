// The record's reservations as the commands that move printers meet them: read once at the start,
// turned into refusals like any address in use, and taught what each discovery saw.
#pragma once

#include <optional>
#include <vector>

#include "apply.h"
#include "context.h"
#include "quorvex/reservations.h"

namespace quorvex::cli {

/// The journal's reservations (its current file with its checkpoint). With --no-journal the
/// journal is still read where it is: what it keeps binds every command. None when it cannot be
/// read (said: nothing may be planned on a record that is not known).
std::optional<Reservations> readReservationsOrReport(Context& context);

/// The targets whose address the record keeps for another printer, as conflicts (exit 4) in the
/// core's words: "203.0.113.60 is reserved for QV0042 (02-51-56-00-00-02) since ...".
ConflictCheck reservedConflicts(const std::vector<Target>& targets, const Reservations& reservations);

/// What a discovery of the command saw, written to the journal: a "seen" row for each printer
/// that answers away from the address the record keeps for it (which ends that reservation, in
/// `reservations` too). Nothing with --no-journal; a failed write is said as a warning.
void learnFromDiscovery(Context& context, Reservations& reservations, const DiscoveryResult& found,
                        const std::string& command);

/// The free addresses of a scan parted by the record: those it keeps for no printer, in the
/// scan's order, and the reservations among them. A reserved address is never offered as free.
struct FreeParted {
    std::vector<Ipv4Address> free;
    std::vector<Reservation> reserved;
};
FreeParted partFree(const std::vector<Ipv4Address>& freeAddresses, const Reservations& reservations);

}  // namespace quorvex::cli
