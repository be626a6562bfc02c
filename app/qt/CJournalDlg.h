// 操作记录: the journal of changes as a list (newest first) with the list's export beside it, and
// 释放保留, which ends the reservation of the selected row's address.
#pragma once

#include <QDialog>
#include <vector>

#include "PopupUi.h"
#include "core/JournalList.h"

class QPushButton;
class QTableWidget;

class CJournalDlg : public QDialog {
  public:
    explicit CJournalDlg(QWidget* parent = nullptr);
    int DoModal() { return exec(); }
    /// Saves the list as CSV through a file dialog.
    void OnExportList();
    /// Releases the reservation of the selected row's address (or printer) once the user agrees,
    /// then reads the list again.
    void OnReleaseReservation();
    QTableWidget* list() const { return m_list; }
    QPushButton* releaseButton() const { return m_release; }

  private:
    /// Reads the journal into the list; says why when it cannot be read.
    void FillList();

    QTableWidget* m_list = nullptr;
    QPushButton* m_release = nullptr;
    std::vector<qvx::core::JournalListRow> m_rows;
    // nothing of the release runs behind the popup: it writes one row
    qvx::PopupUi m_ui{this, [](const std::function<void()>& work) {
                          work();
                          return true;
                      }};
};
