#include "core/JournalRelease.h"

#include "core/Reserved.h"
#include "quorvex/journal.h"

namespace qvx::core {

std::optional<quorvex::Reservation> reservationOfRow(const JournalListRow& row,
                                                     const quorvex::Reservations& reservations) {
    const quorvex::Reservation* reservation = nullptr;
    if (const std::optional<quorvex::Ipv4Address> address = quorvex::Ipv4Address::parse(row.newAddress))
        reservation = reservations.find(*address);
    if (!reservation)
        if (const std::optional<quorvex::MacAddress> mac = quorvex::MacAddress::parse(row.mac))
            reservation = reservations.held(*mac);
    if (!reservation) return std::nullopt;
    return *reservation;
}

std::optional<UserText> writeRelease(const quorvex::Reservation& reservation,
                                     const std::optional<quorvex::LocalInterface>& local) {
    quorvex::JournalRow base;
    base.time = quorvex::journalTimeNow();
    base.run = quorvex::newJournalRun();
    base.face = "desktop";
    base.command = "release";
    if (local) {
        base.adapter = local->name;
        base.local = quorvex::journalLocalText(*local);
    }
    const std::filesystem::path file = quorvex::journalPath();
    const std::optional<std::string> problem =
        quorvex::appendToJournal(file, {quorvex::Reservations::releaseRow(reservation, base)});
    if (!problem) return std::nullopt;
    UserText message = programText(kReleaseUnwritten);
    message.push_back({quorvex::journalPathText(file) + ": " + *problem, true});
    return message;
}

bool releaseFromJournalList(PageUi& ui, const JournalListRow* row,
                            const std::optional<quorvex::LocalInterface>& local) {
    if (!row) {
        ui.show(programText(kReleaseNeedsRow));
        return false;
    }
    const quorvex::ReservationsRead read = readPageReservations();
    if (read.error) {
        UserText message = programText(kReservationsUnreadable);
        message.push_back({"\n" + read.error.message(), true});
        ui.show(message);
        return false;
    }
    const std::optional<quorvex::Reservation> reservation = reservationOfRow(*row, read.reservations);
    if (!reservation) {
        ui.show(programText(kReleaseNothing));
        return false;
    }
    if (!ui.askOkCancel(programText(reservedNote(*reservation) + "\n" + kReleaseQuestion))) return false;
    if (const std::optional<UserText> failure = writeRelease(*reservation, local)) {
        ui.show(*failure);
        return false;
    }
    return true;
}

}  // namespace qvx::core
