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

#include "MessageBox.h"
#include "PrinterList.h"
#include "core/CsvExport.h"

CJournalDlg::CJournalDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("操作记录"));
    const qvx::core::JournalListing listing = qvx::core::readJournalList();
    m_rows = listing.rows;

    m_list =
        new QTableWidget(static_cast<int>(m_rows.size()), static_cast<int>(qvx::core::kJournalColumns), this);
    QStringList headings;
    for (const char* heading : qvx::core::kJournalHeadings)
        headings << QString::fromUtf8(heading);
    m_list->setHorizontalHeaderLabels(headings);
    m_list->verticalHeader()->hide();
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const qvx::core::JournalListRow& r = m_rows[row];
        const std::string* const cells[] = {&r.localTime,  &r.serial,     &r.mac,
                                            &r.oldAddress, &r.newAddress, &r.outcome};
        for (std::size_t column = 0; column < std::size(cells); ++column)
            m_list->setItem(static_cast<int>(row), static_cast<int>(column),
                            new QTableWidgetItem(QString::fromUtf8(*cells[column])));
    }
    m_list->resizeColumnsToContents();

    auto* exportButton = new QPushButton(QStringLiteral("导出列表…"), this);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    connect(exportButton, &QPushButton::clicked, this, &CJournalDlg::OnExportList);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exportButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(760, 420);
    if (listing.problem) qvx::showMessage(this, qvx::fromUserText(*listing.problem));
}

void CJournalDlg::OnExportList() {
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                  .filePath(QStringLiteral("操作记录.csv"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出列表"), suggested,
                                                      QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty()) return;
    const std::string csv = qvx::core::journalListCsv(m_rows);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
        !file.commit())
        qvx::showMessage(this, QStringLiteral("导出列表失败：%1").arg(file.errorString()));
}
