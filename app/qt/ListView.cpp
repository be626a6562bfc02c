#include "ListView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

namespace qvx {

namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kRankRole = Qt::UserRole + 1;

/// A cell that sorts by the rank the list gives it before it sorts, so that the order is the
/// core's, while QTableWidget moves the rows with their selection and current item.
class ListCell : public QTableWidgetItem {
  public:
    bool operator<(const QTableWidgetItem& other) const override {
        return data(kRankRole).toInt() < other.data(kRankRole).toInt();
    }
};

}  // namespace

ListView::ListView(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // unsorted: the rows as filled
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ListView::sortByColumn);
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

void ListView::insertListColumn(int column, const QString& heading, Qt::Alignment alignment, int width,
                                core::ColumnOrder order) {
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    auto* header = new QTableWidgetItem(heading);
    header->setTextAlignment(alignment | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, width);
    m_alignment.insert(column, alignment);
    m_order.insert(column, order);
    forgetSort();
}

bool ListView::deleteColumn(int column) {
    if (column < 0 || column >= columnCount()) return false;
    removeColumn(column);
    m_alignment.removeAt(column);
    m_order.removeAt(column);
    forgetSort();
    return true;
}

void ListView::forgetSort() {
    m_sort = {};
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void ListView::sortByColumn(int column) {
    if (column < 0 || column >= columnCount()) return;
    m_sort = core::nextSort(m_sort, column);
    std::vector<std::string> texts;
    for (int row = 0; row < rowCount(); ++row)
        texts.push_back(itemText(row, column).toUtf8().toStdString());
    const std::vector<int> positions = core::sortedPositions(texts, m_order.value(column), m_sort.descending);
    for (int row = 0; row < rowCount(); ++row) {
        setItemText(row, column, itemText(row, column));  // every row has a cell to rank
        item(row, column)->setData(kRankRole, positions[static_cast<std::size_t>(row)]);
    }
    sortItems(column, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicator(column,
                                         m_sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    emit rowsSorted(positions);
}

int ListView::cellMargin() const {
    // the delegate's text margin on either side, the grid line, and a pixel for the text layout,
    // which rounds the advances' fractions up where the font metrics round them to the nearest
    return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1 + 1;
}

int ListView::scrollBarWidth() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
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
        cell = new ListCell;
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

void ListView::setItemData(int item, int value) {
    if (item < 0 || item >= rowCount() || columnCount() == 0) return;
    setItemText(item, 0, itemText(item, 0));  // the item's column-0 cell keeps it
    this->item(item, 0)->setData(kDataRole, value);
}

int ListView::itemData(int item) const {
    const auto* cell = this->item(item, 0);
    if (!cell) return -1;
    const QVariant value = cell->data(kDataRole);
    return value.isValid() ? value.toInt() : -1;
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
