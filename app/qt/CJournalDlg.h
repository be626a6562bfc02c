// 操作记录: the journal of changes as a list (newest first) with the list's export beside it.
#pragma once

#include <QDialog>
#include <vector>

#include "core/JournalList.h"

class QTableWidget;

class CJournalDlg : public QDialog {
  public:
    explicit CJournalDlg(QWidget* parent = nullptr);
    int DoModal() { return exec(); }
    /// Saves the list as CSV through a file dialog.
    void OnExportList();
    QTableWidget* list() const { return m_list; }

  private:
    QTableWidget* m_list = nullptr;
    std::vector<qvx::core::JournalListRow> m_rows;
};
