// Journal rows of a move written straight to the file, as another face (or an earlier run) left
// them, for the tests of what the CLI reads back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "quorvex/journal.h"

namespace quorvex::cli::testing {

/// A move of `run` by `face`/`command` as that face writes it: its sent row, then its outcome
/// (a refusal is its only row).
inline void appendMove(const std::string& file, const std::string& run, const std::string& face,
                       const std::string& command, const std::string& mac, const std::string& from,
                       const std::string& to, const std::string& mask = "", const std::string& gateway = "",
                       JournalOutcome outcome = JournalOutcome::Confirmed) {
    JournalRow row;
    row.time = journalTimeNow();
    row.run = run;
    row.face = face;
    row.command = command;
    row.mac = mac;
    row.oldAddress = from;
    row.newAddress = to;
    row.mask = mask;
    row.gateway = gateway;
    row.outcome = outcome == JournalOutcome::Refused ? outcome : JournalOutcome::Sent;
    ASSERT_FALSE(JournalWriter(file).append(row));
    if (outcome == JournalOutcome::Refused) return;
    row.outcome = outcome;
    ASSERT_FALSE(JournalWriter(file).append(row));
}

}  // namespace quorvex::cli::testing
