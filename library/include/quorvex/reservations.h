// The record as the site's memory: an address the tool gave a printer stays that printer's while
// the printer is off, asleep or unplugged. One rule for every face (command line, watch, desktop
// programs): what the journal says is as binding as an ARP answer.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "quorvex/discovery.h"
#include "quorvex/export.h"
#include "quorvex/ipv4.h"
#include "quorvex/journal.h"

namespace quorvex {

/// An address kept for one printer.
struct Reservation {
    Ipv4Address address;
    MacAddress mac;
    std::string macText;  ///< as the row wrote it
    std::string serial;
    std::string since;  ///< the time of the row that gave it (ISO 8601, as stored)
    std::string run;
    std::string command;

    friend bool operator==(const Reservation&, const Reservation&) = default;
};

/// "QV0042 (02-51-56-00-00-02) since 2026-12-17 22:44:33": the printer and since when, for a
/// refusal or a note ("203.0.113.60 is reserved for " + this).
QUORVEX_CORE_API std::string reservationHolderText(const Reservation& reservation);
/// "203.0.113.60 is reserved for QV0042 (02-51-56-00-00-02) since 2026-12-17 22:44:33".
QUORVEX_CORE_API std::string reservedText(const Reservation& reservation);

/// What the journal's rows say is reserved, oldest row first (steps and carried rows; a
/// checkpoint's mark says nothing). A printer's latest move that was sent (any outcome but
/// refused or not sent, by any face, command and run) reserves its new address for it; the
/// reservation ends when a later row shows the printer at another address (moved by the tool, or
/// seen elsewhere by a discovery) or releases it.
class QUORVEX_CORE_API Reservations {
  public:
    static Reservations of(const std::vector<JournalRow>& rows);

    void add(const JournalRow& row);

    /// The reservation of `address`; none when it has none.
    const Reservation* find(const Ipv4Address& address) const;
    /// The reservation `printer` holds; none when it holds none.
    const Reservation* held(const MacAddress& printer) const;
    /// The reservation that keeps `address` from `printer`: another printer's. A printer may
    /// always be given its own reserved address.
    const Reservation* against(const Ipv4Address& address, const MacAddress& printer) const;
    /// Every reservation, lowest address first.
    std::vector<Reservation> list() const;
    std::size_t size() const { return m_byAddress.size(); }
    bool empty() const { return m_byAddress.empty(); }

    /// What a discovery teaches the record: a "seen" row for each printer found at another
    /// address than the one reserved for it (all its answers elsewhere), which ends that
    /// reservation once written. Nothing for printers where the record expects them: the
    /// journal learns what changed, not a row per printer per round. `base` gives the rows'
    /// time, run, face, command, adapter and PC side.
    std::vector<JournalRow> sightings(const std::vector<PrinterInfo>& found, const JournalRow& base) const;

    /// The row that ends a reservation, released by the user (`base` as for sightings).
    static JournalRow releaseRow(const Reservation& reservation, const JournalRow& base);

  private:
    using PrinterMap = std::map<MacAddress, Reservation>;

    void end(const MacAddress& printer);
    void give(PrinterMap::iterator mine, const MacAddress& printer, const Ipv4Address& address,
              const JournalRow& row);

    PrinterMap m_byPrinter;
    std::map<Ipv4Address, MacAddress> m_byAddress;
};

struct ReservationsRead {
    Reservations reservations;
    std::error_code error;            ///< the current file could not be read (a missing file is no error)
    std::filesystem::path errorFile;  ///< the file `error` concerns
};

/// The reservations of the journal `path`: its current file with its checkpoint (what a
/// command's start reads), a row at a time.
QUORVEX_CORE_API ReservationsRead readReservations(const std::filesystem::path& path);

}  // namespace quorvex
