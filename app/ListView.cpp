#include "ListView.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace qvx {

ListView::ListView(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(false);
    // Dividers drag; a double-click on one fits the column to its texts (QTableView's own answer
    // to the header's sectionHandleDoubleClicked).
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setExtendedStyle(0);
}

void ListView::setExtendedStyle(unsigned style) {
    m_extendedStyle = style;
    setShowGrid((style & GridLines) != 0);
    setSelectionBehavior((style & FullRowSelect) ? SelectRows : SelectItems);
    setSelectionMode((style & SimpleSelect) ? MultiSelection : ExtendedSelection);
}

void ListView::insertListColumn(int column, const QString& heading, Qt::Alignment alignment, int width) {
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(heading);
    header->setTextAlignment(alignment | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, width);
    m_alignment.insert(column, alignment);
}

bool ListView::deleteColumn(int column) {
    if (column < 0 || column >= columnCount()) return false;
    removeColumn(column);
    m_alignment.removeAt(column);
    return true;
}

void ListView::deleteAllItems() {
    setRowCount(0);
}

int ListView::insertItem(int position, const QString& text) {
    position = std::clamp(position, 0, rowCount());
    insertRow(position);
    applyRowHeight(position);
    setItemText(position, 0, text);
    return position;
}

void ListView::setItemText(int item, int column, const QString& text) {
    if (item < 0 || item >= rowCount() || column < 0 || column >= columnCount()) return;
    auto* cell = this->item(item, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setTextAlignment(m_alignment.value(column, Qt::AlignLeft) | Qt::AlignVCenter);
        setItem(item, column, cell);
    }
    cell->setText(text);
}

QString ListView::itemText(int item, int column, int maxChars) const {
    const auto* cell = this->item(item, column);
    if (!cell) return {};
    return maxChars < 0 ? cell->text() : cell->text().left(maxChars);
}

void ListView::setSmallImageHeight(int pixels) {
    m_imageHeight = pixels;
    for (int row = 0; row < rowCount(); ++row)
        applyRowHeight(row);
}

void ListView::applyRowHeight(int row) {
    // a row is as high as its text, or as the small images when they are higher
    const int natural = fontMetrics().height() + 4;
    setRowHeight(row, std::max(natural, m_imageHeight));
}

int ListView::selectionMark() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

int ListView::itemAt(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? index.row() : -1;
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit dblClk(itemAt(event->position().toPoint()));
}

void ListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // A right-click on a row that is already selected keeps the selection and its mark, so a
        // command from the context menu acts on the row the user last selected. On any other row
        // it selects that row alone before the menu opens, so what is marked is what the menu
        // acts on.
        const int item = itemAt(event->position().toPoint());
        const bool selected = item >= 0 && selectionModel()->isRowSelected(item, QModelIndex());
        if (item < 0) {
            QTableWidget::mousePressEvent(event);
        } else if (!selected) {
            selectionModel()->setCurrentIndex(
                model()->index(item, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        emit rClick(item);
        return;
    }
    QTableWidget::mousePressEvent(event);
}

}  // namespace qvx
