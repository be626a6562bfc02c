// A list view in report form over QTableWidget, with the operations the pages use: columns with
// heading, alignment and width, items inserted at a position, texts per column, a number kept
// per item, extended styles (grid lines, full-row select, simple select), the selection mark,
// and the double-click and right-click notifications with the item hit (-1 for none). A click on
// a column's heading sorts the rows by that column (core/ListOrder.h).
#pragma once

#include <QString>
#include <QTableWidget>
#include <vector>

#include "core/ListOrder.h"

namespace qvx {

class ListView : public QTableWidget {
    Q_OBJECT

  public:
    /// Extended styles, with the bit values callers pass.
    enum ExtendedStyle : unsigned {
        GridLines = 0x1,
        FullRowSelect = 0x20,
        SimpleSelect = 0x100000,  ///< clicks toggle rows, no Ctrl needed
    };

    explicit ListView(QWidget* parent = nullptr);

    unsigned extendedStyle() const { return m_extendedStyle; }
    void setExtendedStyle(unsigned style);

    /// Inserts column `column` with its heading; `alignment` applies to heading and cells,
    /// `order` to a sort by a click on the heading.
    void insertListColumn(int column, const QString& heading, Qt::Alignment alignment, int width,
                          core::ColumnOrder order = core::ColumnOrder::Text);
    /// Removes column `column`; false when there is no such column.
    bool deleteColumn(int column);
    void deleteAllItems();

    /// Inserts an item at `position` (clamped to the item count) with its column-0 text; returns
    /// its index.
    int insertItem(int position, const QString& text);
    void setItemText(int item, int column, const QString& text);
    /// The text of one cell, at most `maxChars` characters; empty for a missing cell.
    QString itemText(int item, int column, int maxChars = -1) const;
    int itemCount() const { return rowCount(); }
    /// A number the item keeps wherever a sort moves it; -1 for an item without one.
    void setItemData(int item, int value);
    int itemData(int item) const;

    /// Sorts the rows by `column` as a click on its heading does (ascending, then reversed);
    /// emits rowsSorted.
    void sortByColumn(int column);
    /// What a cell adds around its text (margins, grid line), in pixels.
    int cellMargin() const;
    /// The width of a vertical scroll bar, in pixels.
    int scrollBarWidth() const;

    /// Stands in for the small image list: rows become at least this many pixels high.
    void setSmallImageHeight(int pixels);
    /// The item that took the last selecting click or key, -1 for none.
    int selectionMark() const;

  signals:
    void dblClk(int item);
    void rClick(int item);
    /// The rows were sorted: `positions[r]` is the new position of the row that stood at r.
    void rowsSorted(const std::vector<int>& positions);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    int itemAt(const QPoint& viewportPos) const;
    void forgetSort();
    void applyRowHeight(int row);

    unsigned m_extendedStyle = 0;
    int m_imageHeight = 0;
    QList<Qt::Alignment> m_alignment;
    QList<core::ColumnOrder> m_order;
    core::ListSort m_sort;
};

}  // namespace qvx
