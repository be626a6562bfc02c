#include "core/Reserved.h"

#include <algorithm>

#include "core/ListOrder.h"
#include "quorvex/journal.h"

namespace qvx::core {

namespace {

using quorvex::Ipv4Address;
using quorvex::MacAddress;
using quorvex::Reservations;

// The rows the pages write about the record itself share these fields.
quorvex::JournalRow baseRow(const std::optional<quorvex::LocalInterface>& local, const char* command) {
    quorvex::JournalRow base;
    base.time = quorvex::journalTimeNow();
    base.run = quorvex::newJournalRun();
    base.face = "desktop";
    base.command = command;
    if (local) {
        base.adapter = local->name;
        base.local = quorvex::journalLocalText(*local);
    }
    return base;
}

// The printers of a search as the core API's discovery reports them; a row whose address or MAC
// cannot be read says nothing about where a printer is.
std::vector<quorvex::PrinterInfo> printerInfos(const std::vector<PrinterFields>& found) {
    std::vector<quorvex::PrinterInfo> printers;
    for (const PrinterFields& printer : found) {
        const std::optional<Ipv4Address> address = Ipv4Address::parse(printer.address);
        if (!address || !MacAddress::parse(printer.mac)) continue;
        printers.push_back({printer.mac, printer.serial, *address});
    }
    return printers;
}

}  // namespace

quorvex::ReservationsRead readPageReservations() {
    const std::filesystem::path file = quorvex::journalPath();
    if (file.empty()) return {};
    return quorvex::readReservations(file);
}

std::string reservedNote(const quorvex::Reservation& reservation) {
    const std::string mac = reservation.mac.toString();
    const std::string since = "自 " + quorvex::journalTimeForPeople(reservation.since) + " 起";
    const std::string holder = reservation.serial.empty()
                                   ? mac + "（" + since + "）"
                                   : reservation.serial + "（" + mac + "，" + since + "）";
    return "IP地址 " + reservation.address.toString() + " 已保留给打印机 " + holder + "。";
}

std::optional<std::string> reservedRefusal(const Reservations& reservations, std::string_view address,
                                           std::string_view mac) {
    const std::optional<Ipv4Address> parsed = Ipv4Address::parse(address);
    const std::optional<MacAddress> printer = MacAddress::parse(mac);
    if (!parsed || !printer) return std::nullopt;  // the address and MAC rules refuse these
    const quorvex::Reservation* reservation = reservations.against(*parsed, *printer);
    if (!reservation) return std::nullopt;
    return reservedNote(*reservation) + kReleaseHint;
}

FreeListing withoutReserved(const std::vector<std::string>& found, const Reservations& reservations) {
    FreeListing listing;
    for (const std::string& address : found) {
        const std::optional<Ipv4Address> parsed = Ipv4Address::parse(address);
        if (parsed && reservations.find(*parsed)) {
            ++listing.reservedLeftOut;
            continue;
        }
        listing.addresses.push_back(address);
    }
    return listing;
}

FreeListing freeListing(const std::vector<std::string>& found) {
    // listed by address, as the command line lists them: the scan's order is its probes' order
    const std::vector<std::string> sorted = sortedByAddress(found);
    const quorvex::ReservationsRead read = readPageReservations();
    if (read.error) return {sorted, 0, true};
    return withoutReserved(sorted, read.reservations);
}

std::string freeListNote(const FreeListing& listing) {
    if (listing.unread) return kFreeReservationsUnread;
    if (listing.reservedLeftOut == 0) return {};
    return "已略去 " + std::to_string(listing.reservedLeftOut) + " 个" + kFreeReservedWhy;
}

std::optional<UserText> learnFromSearch(Reservations& reservations, const std::vector<PrinterFields>& found,
                                        const std::optional<quorvex::LocalInterface>& local,
                                        const char* command) {
    if (reservations.empty()) return std::nullopt;
    const std::vector<quorvex::JournalRow> rows =
        reservations.sightings(printerInfos(found), baseRow(local, command));
    if (rows.empty()) return std::nullopt;
    const std::filesystem::path file = quorvex::journalPath();
    if (const std::optional<std::string> problem = quorvex::appendToJournal(file, rows)) {
        UserText warning = programText(kSightingsUnwritten);
        warning.push_back({quorvex::journalPathText(file) + ": " + *problem, true});
        return warning;
    }
    for (const quorvex::JournalRow& row : rows)
        reservations.add(row);
    return std::nullopt;
}

std::optional<UserText> learnFromSearch(const std::vector<PrinterFields>& found,
                                        const std::optional<quorvex::LocalInterface>& local) {
    quorvex::ReservationsRead read = readPageReservations();
    if (read.error) return std::nullopt;  // nothing known to correct; a sending says it is unread
    return learnFromSearch(read.reservations, found, local, "search");
}

}  // namespace qvx::core
