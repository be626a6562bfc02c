// A journal of the test's own, in a temporary folder, and the rows that give printers their
// reservations as an earlier command would have written them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_core.h"
#include "quorvex/journal.h"
#include "quorvex/reservations.h"

namespace quorvex::cli::testing {

class TempJournal {
  public:
    TempJournal() {
        static std::atomic<int> made{0};
        m_folder = std::filesystem::temp_directory_path() /
                   ("qvx-cli-reserved-" + std::to_string(getpid()) + "-" + std::to_string(made++));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    ~TempJournal() { std::filesystem::remove_all(m_folder); }
    TempJournal(const TempJournal&) = delete;
    TempJournal& operator=(const TempJournal&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    std::string file() const { return (m_folder / "journal.csv").string(); }

    void write(const std::vector<JournalRow>& rows) const {
        JournalWriter writer(file());
        ASSERT_FALSE(writer.open());
        ASSERT_FALSE(writer.append(rows));
    }
    std::vector<JournalRow> rows() const { return readJournal(file()).rows; }
    Reservations reservations() const { return readReservations(file()).reservations; }

  private:
    std::filesystem::path m_folder;
};

/// $QUORVEX_JOURNAL names `file` while this lives (the journal --no-journal still reads).
class JournalNamed {
  public:
    explicit JournalNamed(const std::string& file) {
        if (const char* before = std::getenv("QUORVEX_JOURNAL")) m_before = before;
        name(file);
    }
    ~JournalNamed() { name(m_before); }
    JournalNamed(const JournalNamed&) = delete;
    JournalNamed& operator=(const JournalNamed&) = delete;

  private:
    static void name(const std::string& file) {
#ifdef _WIN32
        _putenv_s("QUORVEX_JOURNAL", file.c_str());  // an empty value removes it
#else
        if (file.empty())
            unsetenv("QUORVEX_JOURNAL");
        else
            setenv("QUORVEX_JOURNAL", file.c_str(), 1);
#endif
    }
    std::string m_before;
};

inline constexpr const char* kReservedSince = "2026-12-17T14:44:33+00:00";

/// The sent and confirmed rows of an assign that moved printer `n` (fake_core.h's printer())
/// to `address`: the record keeps `address` for it from then on.
inline std::vector<JournalRow> movedRows(int n, std::string_view address, const std::string& run = "",
                                         const std::string& time = kReservedSince) {
    const FakeCore::Printer moved = printer(n, address);
    JournalRow row;
    row.time = time;
    row.run = run.empty() ? "20261217T144433Z-" + std::to_string(n) : run;
    row.face = "cli";
    row.command = "assign";
    row.adapter = "eth0";
    row.local = "203.0.113.10/24";
    row.serial = moved.serial;
    row.mac = moved.mac;
    row.oldAddress = "203.0.113.20";
    row.newAddress = std::string(address);
    row.mask = "255.255.255.0";
    row.gateway = "203.0.113.1";
    row.outcome = JournalOutcome::Sent;
    JournalRow confirmed = row;
    confirmed.outcome = JournalOutcome::Confirmed;
    return {row, confirmed};
}

/// "QVL0000009 (02-51-56-00-00-09) since <the PC's local time>", as a refusal or note names it.
inline std::string holderText(int n, const std::string& since = kReservedSince) {
    const FakeCore::Printer held = printer(n, "0.0.0.0");
    return held.serial + " (" + held.mac + ") since " + journalTimeForPeople(since);
}

}  // namespace quorvex::cli::testing
