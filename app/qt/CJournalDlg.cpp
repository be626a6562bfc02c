#include "CJournalDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include "FileDialog.h"
#include "MessageBox.h"
#include "PrinterList.h"
#include "core/CsvExport.h"
#include "core/JournalRelease.h"
#include "quorvex/exported_choice.h"

CJournalDlg::CJournalDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("操作记录"));
    m_list = new QTableWidget(0, static_cast<int>(qvx::core::kJournalColumns), this);
    QStringList headings;
    for (const char* heading : qvx::core::kJournalHeadings)
        headings << QString::fromUtf8(heading);
    m_list->setHorizontalHeaderLabels(headings);
    m_list->verticalHeader()->hide();
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    m_release = new QPushButton(QStringLiteral("释放保留"), this);
    auto* exportButton = new QPushButton(QStringLiteral("导出列表…"), this);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    connect(m_release, &QPushButton::clicked, this, &CJournalDlg::OnReleaseReservation);
    connect(exportButton, &QPushButton::clicked, this, &CJournalDlg::OnExportList);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_release);
    buttons->addWidget(exportButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(960, 420);
    FillList();
}

void CJournalDlg::FillList() {
    const qvx::core::JournalListing listing = qvx::core::readJournalList();
    m_rows = listing.rows;
    m_list->clearContents();
    m_list->setRowCount(static_cast<int>(m_rows.size()));
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const qvx::core::JournalListRow& r = m_rows[row];
        const std::vector<std::string> cells = qvx::core::journalListCells(r);
        for (std::size_t column = 0; column < cells.size(); ++column)
            m_list->setItem(static_cast<int>(row), static_cast<int>(column),
                            new QTableWidgetItem(QString::fromUtf8(cells[column])));
    }
    m_list->resizeColumnsToContents();
    if (listing.problem) qvx::showMessage(this, qvx::fromUserText(*listing.problem));
}

void CJournalDlg::OnReleaseReservation() {
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    const int row = selected.isEmpty() ? -1 : selected.front()->row();
    const qvx::core::JournalListRow* chosen =
        row >= 0 && row < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
    // the row names the PC's side the program works on now
    if (qvx::core::releaseFromJournalList(m_ui, chosen,
                                          quorvex::findLocalInterface(quorvex::exportedLocalSide())))
        FillList();
}

void CJournalDlg::OnExportList() {
    const QString path = qvx::chooseExportFile(this, QStringLiteral("操作记录.csv"));
    if (path.isEmpty()) return;
    const std::string csv = qvx::core::journalListCsv(m_rows);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
        !file.commit())
        qvx::showMessage(this, QStringLiteral("导出列表失败：%1").arg(file.errorString()));
}
