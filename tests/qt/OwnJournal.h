// A journal of the test's own while alive (QUORVEX_JOURNAL in a temporary folder), and the rows
// that make the record keep an address for a printer. Header-only, for the widget tests and the
// lab's GUI tests.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "../unit/reserving_row.h"
#include "quorvex/journal.h"

class OwnJournal {
  public:
    OwnJournal() : m_saved(qgetenv("QUORVEX_JOURNAL")) { qputenv("QUORVEX_JOURNAL", path().toUtf8()); }
    ~OwnJournal() { qputenv("QUORVEX_JOURNAL", m_saved); }
    OwnJournal(const OwnJournal&) = delete;
    OwnJournal& operator=(const OwnJournal&) = delete;

    QString path() const { return m_folder.filePath(QStringLiteral("journal.csv")); }

    /// The row that gives `address` to the printer (its latest move, confirmed): the record keeps
    /// the address for it from then on.
    static bool reserve(const std::string& serial, const std::string& mac, const std::string& address) {
        const quorvex::JournalRow row = quorvex::reservingRow(serial, mac, address);
        quorvex::JournalWriter writer(quorvex::journalPath());
        return !writer.open() && !writer.append(row);
    }

  private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
};
