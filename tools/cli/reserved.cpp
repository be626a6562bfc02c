#include "reserved.h"

#include "output.h"

namespace quorvex::cli {

std::optional<Reservations> readReservationsOrReport(Context& context) {
    const std::filesystem::path file = journalFile(context.journal);
    if (file.empty()) return Reservations{};
    ReservationsRead read = readReservations(file);
    if (read.error) {
        printError(context.console, "cannot read the journal " + pathText(file) +
                                        " (its reservations): " + read.error.message() + ": nothing sent");
        return std::nullopt;
    }
    return std::move(read.reservations);
}

ConflictCheck reservedConflicts(const std::vector<Target>& targets, const Reservations& reservations) {
    ConflictCheck check;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Reservation* reservation = reservations.against(targets[i].address, targets[i].mac);
        if (!reservation) continue;
        check.conflicts.push_back({targets[i].line, reservedText(*reservation) + " (quorvex-cli release " +
                                                        reservation->address.toString() + " ends it)"});
        check.conflicting.push_back(i);
    }
    return check;
}

void learnFromDiscovery(Context& context, Reservations& reservations, const DiscoveryResult& found,
                        const std::string& command) {
    if (context.journal.off || reservations.empty()) return;
    JournalRow base;
    base.time = journalTimeNow();
    base.run = context.run ? context.run->run() : newJournalRun();
    base.face = "cli";
    base.command = command;
    if (const std::optional<LocalInterface> local = context.core.localInterface(context.local)) {
        base.adapter = local->name;
        base.local = journalLocalText(*local);
    }
    const std::vector<JournalRow> rows = reservations.sightings(found.printers, base);
    if (rows.empty()) return;
    const std::filesystem::path file = journalFile(context.journal);
    if (const std::optional<std::string> problem = appendToJournal(file, rows)) {
        printWarning(context.console, "could not write to the journal " + pathText(file) +
                                          " what the discovery saw: " + *problem);
        return;
    }
    for (const JournalRow& row : rows)
        reservations.add(row);
}

FreeParted partFree(const std::vector<Ipv4Address>& freeAddresses, const Reservations& reservations) {
    FreeParted parted;
    for (const Ipv4Address& address : freeAddresses) {
        if (const Reservation* reservation = reservations.find(address))
            parted.reserved.push_back(*reservation);
        else
            parted.free.push_back(address);
    }
    return parted;
}

}  // namespace quorvex::cli
