// The journal row that gives a printer an address (its latest move, confirmed): from then on
// the record keeps the address for it. What the reservation tests of every face start from.
#pragma once

#include <string>

#include "quorvex/journal.h"

namespace quorvex {

inline constexpr const char* kReservedSince = "2026-12-17T22:44:33+08:00";

inline JournalRow reservingRow(const std::string& serial, const std::string& mac,
                               const std::string& address) {
    JournalRow row;
    row.time = kReservedSince;
    row.run = "20261217T144433Z-000001";
    row.face = "cli";
    row.command = "assign";
    row.serial = serial;
    row.mac = mac;
    row.oldAddress = "203.0.113.30";
    row.newAddress = address;
    row.outcome = JournalOutcome::Confirmed;
    return row;
}

}  // namespace quorvex
