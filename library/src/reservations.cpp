// The reservations the journal's rows make and end, and what a discovery or a release writes.
#include "quorvex/reservations.h"

#include <algorithm>
#include <array>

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
    // Rows that can change nothing are passed over before any text is parsed.
    const bool sent = journalOutcomeSent(row.outcome);
    if (!sent && row.outcome != JournalOutcome::Seen && row.outcome != JournalOutcome::Released) return;
    const std::optional<MacAddress> mac = MacAddress::parse(row.mac);
    if (!mac) return;
    if (row.outcome == JournalOutcome::Released) {
        end(*mac);
        return;
    }
    const std::optional<Ipv4Address> address = Ipv4Address::parse(row.newAddress);
    if (!address) return;
    const auto mine = m_byPrinter.find(*mac);
    if (row.outcome == JournalOutcome::Seen) {
        if (mine != m_byPrinter.end() && mine->second.address != *address) end(*mac);
        return;
    }
    // The outcome rows of a move repeat its sent row: the reservation keeps the time it began.
    if (mine != m_byPrinter.end() && mine->second.address == *address && mine->second.run == row.run) return;
    give(mine, *mac, *address, row);
}

void Reservations::give(PrinterMap::iterator mine, const MacAddress& mac, const Ipv4Address& address,
                        const JournalRow& row) {
    // In place: a printer's reservation and the address's entry move, nothing is made anew that
    // need not be (a command's start reads every row of the journal through here).
    if (mine != m_byPrinter.end() && mine->second.address != address) m_byAddress.erase(mine->second.address);
    const auto [at, isNew] = m_byAddress.try_emplace(address, mac);
    // A journal of older programs may have given one address twice: the later printer has it.
    if (!isNew && at->second != mac) {
        m_byPrinter.erase(at->second);
        at->second = mac;
    }
    if (mine == m_byPrinter.end()) mine = m_byPrinter.try_emplace(mac).first;
    Reservation& reservation = mine->second;
    reservation.address = address;
    reservation.mac = mac;
    reservation.macText = row.mac;
    reservation.serial = row.serial;
    reservation.since = row.time;
    reservation.run = row.run;
    reservation.command = row.command;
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

namespace {

/// A line whose text holds no quote reads here, without the full parse: its fields are what
/// that parse gives wherever no formula guard (a leading apostrophe) stands. Refusals, moves not
/// sent, a checkpoint's mark and an outcome row that repeats the sent row its printer's
/// reservation came from (half of every journal) are passed over; a sent row is applied from the
/// fields a reservation keeps. True when the line was taken; false leaves it to the full parse
/// (quoted or guarded fields, carried rows, sightings and releases).
bool takePlainLine(std::string_view line, Reservations& reservations, JournalRow& row) {
    constexpr std::size_t kTime = 0, kRun = 1, kCommand = 3, kSerial = 6, kMac = 7, kNewAddress = 9,
                          kOutcome = 12, kDetail = 13;
    std::array<std::string_view, kDetail + 1> fields;
    std::size_t at = 0;
    for (std::size_t i = 0; i < kDetail; ++i) {
        const std::size_t comma = line.find(',', at);
        if (comma == std::string_view::npos) return false;
        fields[i] = line.substr(at, comma - at);
        at = comma + 1;
    }
    fields[kDetail] = line.substr(at);
    if (line.find('"') != std::string_view::npos || fields[kDetail].find(',') != std::string_view::npos)
        return false;
    if (fields[kOutcome] == "checkpoint") return true;
    const std::optional<JournalOutcome> outcome = parseJournalOutcome(fields[kOutcome]);
    if (!outcome || !journalOutcomeSent(*outcome))
        return outcome == JournalOutcome::Refused || outcome == JournalOutcome::NotSent;
    for (const std::size_t index : {kTime, kRun, kCommand, kSerial, kMac, kNewAddress})
        if (fields[index].starts_with('\'')) return false;
    const std::optional<MacAddress> mac = MacAddress::parse(fields[kMac]);
    if (!mac) return true;  // no row of a printer: nothing to keep
    const Reservation* held = reservations.held(*mac);
    if (held && held->run == fields[kRun] && Ipv4Address::parse(fields[kNewAddress]) == held->address)
        return true;
    if (!parseJournalTime(fields[kTime])) return true;  // a foreign line, which the parse skips too
    row.kind = JournalRowKind::Step;
    row.outcome = *outcome;
    row.time.assign(fields[kTime]);
    row.run.assign(fields[kRun]);
    row.command.assign(fields[kCommand]);
    row.serial.assign(fields[kSerial]);
    row.mac.assign(fields[kMac]);
    row.newAddress.assign(fields[kNewAddress]);
    reservations.add(row);
    return true;
}

}  // namespace

ReservationsRead readReservations(const std::filesystem::path& path) {
    ReservationsRead read;
    JournalRow plain;
    const CurrentRowsRead rows = readCurrentRows(
        path, [&](const JournalRow& row) { read.reservations.add(row); },
        [&](std::string_view line) { return takePlainLine(line, read.reservations, plain); });
    read.error = rows.error;
    read.errorFile = rows.errorFile;
    return read;
}

}  // namespace quorvex
