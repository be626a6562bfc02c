// The reservations the journal's rows make and end, and what a discovery or a release writes.
#include "quorvex/reservations.h"

#include <algorithm>

#include "journal_lines.h"

namespace quorvex {

std::string reservationHolderText(const Reservation& reservation) {
    std::string text = reservation.serial.empty()
                           ? reservation.mac.toString()
                           : reservation.serial + " (" + reservation.mac.toString() + ")";
    if (!reservation.since.empty()) text += " since " + journalTimeForPeople(reservation.since);
    return text;
}

std::string reservedText(const Reservation& reservation) {
    return reservation.address.toString() + " is reserved for " + reservationHolderText(reservation);
}

Reservations Reservations::of(const std::vector<JournalRow>& rows) {
    Reservations reservations;
    for (const JournalRow& row : rows)
        reservations.add(row);
    return reservations;
}

void Reservations::end(const MacAddress& printer) {
    const auto held = m_byPrinter.find(printer);
    if (held == m_byPrinter.end()) return;
    m_byAddress.erase(held->second.address);
    m_byPrinter.erase(held);
}

void Reservations::add(const JournalRow& row) {
    if (row.kind == JournalRowKind::Checkpoint) return;
    const std::optional<MacAddress> mac = MacAddress::parse(row.mac);
    if (!mac) return;
    if (row.outcome == JournalOutcome::Released) {
        end(*mac);
        return;
    }
    const std::optional<Ipv4Address> address = Ipv4Address::parse(row.newAddress);
    if (!address) return;
    if (row.outcome == JournalOutcome::Seen) {
        if (const Reservation* reservation = held(*mac); reservation && reservation->address != *address)
            end(*mac);
        return;
    }
    if (!journalOutcomeSent(row.outcome)) return;
    // The outcome rows of a move repeat its sent row: the reservation keeps the time it began.
    if (const Reservation* reservation = held(*mac);
        reservation && reservation->address == *address && reservation->run == row.run)
        return;
    end(*mac);
    // A journal of older programs may have given one address twice: the later printer has it.
    if (const auto other = m_byAddress.find(*address); other != m_byAddress.end()) end(other->second);
    m_byPrinter[*mac] = {*address, *mac, row.mac, row.serial, row.time, row.run, row.command};
    m_byAddress[*address] = *mac;
}

const Reservation* Reservations::find(const Ipv4Address& address) const {
    const auto it = m_byAddress.find(address);
    return it == m_byAddress.end() ? nullptr : held(it->second);
}

const Reservation* Reservations::held(const MacAddress& printer) const {
    const auto it = m_byPrinter.find(printer);
    return it == m_byPrinter.end() ? nullptr : &it->second;
}

const Reservation* Reservations::against(const Ipv4Address& address, const MacAddress& printer) const {
    const Reservation* reservation = find(address);
    return reservation && reservation->mac != printer ? reservation : nullptr;
}

std::vector<Reservation> Reservations::list() const {
    std::vector<Reservation> all;
    all.reserve(m_byAddress.size());
    for (const auto& [address, mac] : m_byAddress)
        all.push_back(*held(mac));
    return all;
}

std::vector<JournalRow> Reservations::sightings(const std::vector<PrinterInfo>& found,
                                                const JournalRow& base) const {
    // Every address each reserved printer answered from: one answer at its own address keeps it.
    std::map<MacAddress, std::vector<const PrinterInfo*>> answers;
    for (const PrinterInfo& printer : found) {
        const std::optional<MacAddress> mac = MacAddress::parse(printer.mac);
        if (mac && held(*mac)) answers[*mac].push_back(&printer);
    }
    std::vector<JournalRow> rows;
    for (const auto& [mac, seen] : answers) {
        const Reservation& reservation = *held(mac);
        if (std::any_of(seen.begin(), seen.end(),
                        [&](const PrinterInfo* printer) { return printer->address == reservation.address; }))
            continue;
        JournalRow row = base;
        row.kind = JournalRowKind::Step;
        row.outcome = JournalOutcome::Seen;
        row.serial = seen.front()->serial;
        row.mac = seen.front()->mac;
        row.oldAddress = reservation.address.toString();
        row.newAddress = seen.front()->address.toString();
        row.detail = "answers from " + row.newAddress + ", not from " + row.oldAddress + " (given by run " +
                     reservation.run + ")";
        rows.push_back(std::move(row));
    }
    return rows;
}

JournalRow Reservations::releaseRow(const Reservation& reservation, const JournalRow& base) {
    JournalRow row = base;
    row.kind = JournalRowKind::Step;
    row.outcome = JournalOutcome::Released;
    row.serial = reservation.serial;
    row.mac = reservation.macText.empty() ? reservation.mac.toString() : reservation.macText;
    row.oldAddress = reservation.address.toString();
    row.newAddress.clear();
    row.detail = "reserved since " + reservation.since + " by run " + reservation.run;
    return row;
}

ReservationsRead readReservations(const std::filesystem::path& path) {
    ReservationsRead read;
    const std::vector<std::filesystem::path> files = journalFiles(path);
    const bool current = !files.empty() && files.back() == path;
    const std::size_t kept = files.size() - (current ? 1 : 0);
    if (kept > 0 && !(current && journalFileHasCheckpoint(path))) {
        for (const JournalRow& row : journalCheckpoint(files[kept - 1], &read.error))
            read.reservations.add(row);
        if (read.error) {
            read.errorFile = files[kept - 1];
            return read;
        }
    }
    JournalFileReader reader(path);
    JournalRow row;
    while (reader.next(row))
        read.reservations.add(row);
    read.error = reader.error();
    if (read.error) read.errorFile = path;
    return read;
}

}  // namespace quorvex
