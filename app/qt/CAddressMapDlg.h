// 地址分布图: the PC's subnet as a grid of cells, one per address, coloured by its state, the row's
// first address at the left, a legend, the cell under the pointer named in the status line and
// its tooltip. A click on a free cell hands its address to the page (as a double-click on the
// free list does) and closes the dialog.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "core/AddressMap.h"

class QLabel;

/// The grid itself: paints the map, says which cell is under the pointer and which was clicked.
class AddressMapView : public QWidget {
    Q_OBJECT

  public:
    AddressMapView(const quorvex::AddressMap& map, QWidget* parent);
    /// The cell at `point` (widget coordinates); -1 outside every cell.
    int cellAt(QPoint point) const;
    /// The centre of cell `index`, where a click on it lands.
    QPoint cellCentre(int index) const;
    QSize sizeHint() const override;

  signals:
    void cellHovered(int index);
    void cellClicked(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QRect cellRect(int index) const;

    const quorvex::AddressMap& m_map;
    qvx::core::MapGrid m_grid;
    int m_labelWidth = 0;
    int m_hovered = -1;
};

class CAddressMapDlg : public QDialog {
    Q_OBJECT

  public:
    /// `chooseFree` gets the address of a free cell the user clicks.
    CAddressMapDlg(quorvex::AddressMap map, std::function<void(const std::string&)> chooseFree,
                   QWidget* parent = nullptr);
    int DoModal() { return exec(); }

    void OnCellHovered(int index);
    void OnCellClicked(int index);
    AddressMapView* view() const { return m_view; }

  private:
    quorvex::AddressMap m_map;
    std::function<void(const std::string&)> m_chooseFree;
    AddressMapView* m_view = nullptr;
    QLabel* m_cell = nullptr;
};
