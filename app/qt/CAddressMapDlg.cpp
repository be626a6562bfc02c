#include "CAddressMapDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "PrinterList.h"
#include "res/AddressMap_res.h"

namespace {

namespace core = qvx::core;
using qvx::fromProgramText;

constexpr int kLabelGap = 6;
constexpr int kLegendSwatch = 12;
constexpr int kLegendColumns = 5;
/// A map with more rows than this scrolls (a /21, a /20); a /22 never does.
constexpr int kRowsWithoutScrolling = 32;

QColor colourOf(quorvex::AddressState state) {
    const auto index = static_cast<std::size_t>(state);
    return QColor::fromRgb(index < qvx::res::kMapStateColours ? qvx::res::kMapStateColour[index] : 0xFFFFFF);
}

QWidget* legendOf(const quorvex::AddressMap& map, QWidget* parent) {
    auto* legend = new QWidget(parent);
    auto* grid = new QGridLayout(legend);
    grid->setContentsMargins(0, 0, 0, 0);
    int shown = 0;
    for (std::size_t i = 0; i < quorvex::kAddressStateCount; ++i) {
        const quorvex::AddressState state = quorvex::allAddressStates()[i];
        if (map.count(state) == 0) continue;
        QPixmap swatch(kLegendSwatch, kLegendSwatch);
        swatch.fill(colourOf(state));
        QPainter(&swatch).drawRect(0, 0, kLegendSwatch - 1, kLegendSwatch - 1);
        auto* box = new QLabel(legend);
        box->setPixmap(swatch);
        auto* text = new QLabel(
            fromProgramText(std::string(core::stateLabel(state)) + " " + std::to_string(map.count(state))),
            legend);
        grid->addWidget(box, shown / kLegendColumns, 2 * (shown % kLegendColumns));
        grid->addWidget(text, shown / kLegendColumns, 2 * (shown % kLegendColumns) + 1);
        ++shown;
    }
    grid->setColumnStretch(2 * kLegendColumns, 1);
    return legend;
}

}  // namespace

AddressMapView::AddressMapView(const quorvex::AddressMap& map, QWidget* parent)
    : QWidget(parent), m_map(map), m_grid(core::mapGrid(map.cells.size())) {
    setObjectName(QStringLiteral("addressMap"));
    setMouseTracking(true);
    m_labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + kLabelGap;
    setFixedSize(sizeHint());
}

QSize AddressMapView::sizeHint() const {
    return {m_labelWidth + m_grid.columns * m_grid.cellPixels + 1, m_grid.rows * m_grid.cellPixels + 1};
}

QRect AddressMapView::cellRect(int index) const {
    const int size = m_grid.cellPixels;
    return {m_labelWidth + (index % m_grid.columns) * size, (index / m_grid.columns) * size, size, size};
}

int AddressMapView::cellAt(QPoint point) const {
    if (point.x() < m_labelWidth || point.y() < 0) return -1;
    const int column = (point.x() - m_labelWidth) / m_grid.cellPixels;
    const int row = point.y() / m_grid.cellPixels;
    if (column >= m_grid.columns) return -1;
    const int index = row * m_grid.columns + column;
    return index < static_cast<int>(m_map.cells.size()) ? index : -1;
}

QPoint AddressMapView::cellCentre(int index) const {
    return cellRect(index).center();
}

void AddressMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor line = QColor::fromRgb(qvx::res::kMapGridLine);
    QFont small = font();
    small.setPixelSize(std::max(9, std::min(12, m_grid.cellPixels - 2)));
    painter.setFont(small);
    for (int index = 0; index < static_cast<int>(m_map.cells.size()); ++index) {
        const QRect cell = cellRect(index);
        if (index % m_grid.columns == 0)
            painter.drawText(QRect(0, cell.top(), m_labelWidth - kLabelGap, cell.height()),
                             Qt::AlignRight | Qt::AlignVCenter,
                             QString::fromStdString(m_map.cells[index].address.toString()));
        painter.fillRect(cell, colourOf(m_map.cells[index].state));
        painter.setPen(line);
        painter.drawRect(cell);
        painter.setPen(palette().color(QPalette::WindowText));
    }
    if (m_hovered >= 0) {
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(cellRect(m_hovered).adjusted(1, 1, -1, -1));
    }
}

void AddressMapView::mouseMoveEvent(QMouseEvent* event) {
    const int index = cellAt(event->position().toPoint());
    if (index == m_hovered) return;
    m_hovered = index;
    update();
    emit cellHovered(index);
}

void AddressMapView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = -1;
    update();
    emit cellHovered(-1);
}

void AddressMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = cellAt(event->position().toPoint());
    if (index >= 0) emit cellClicked(index);
}

bool AddressMapView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = cellAt(help->pos());
    if (index < 0) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), qvx::fromUserText(core::cellText(m_map.cells[index])), this);
    }
    return true;
}

CAddressMapDlg::CAddressMapDlg(quorvex::AddressMap map, std::function<void(const std::string&)> chooseFree,
                               QWidget* parent)
    : QDialog(parent), m_map(std::move(map)), m_chooseFree(std::move(chooseFree)) {
    setWindowTitle(fromProgramText(qvx::res::kAddressMapCaption));
    auto* summary = new QLabel(fromProgramText(core::mapSummary(m_map)), this);
    summary->setObjectName(QStringLiteral("mapSummary"));
    m_view = new AddressMapView(m_map, this);
    m_cell = new QLabel(fromProgramText(qvx::res::kAddressMapNoCell), this);
    m_cell->setObjectName(QStringLiteral("mapCell"));
    auto* hint = new QLabel(fromProgramText(qvx::res::kAddressMapHint), this);
    auto* closeButton = new QPushButton(fromProgramText(qvx::res::kAddressMapClose), this);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_view, &AddressMapView::cellHovered, this, &CAddressMapDlg::OnCellHovered);
    connect(m_view, &AddressMapView::cellClicked, this, &CAddressMapDlg::OnCellClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    if (core::mapGrid(m_map.cells.size()).rows > kRowsWithoutScrolling) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidget(m_view);
        scroll->setMinimumWidth(m_view->width() + 24);
        scroll->setMinimumHeight(kRowsWithoutScrolling * core::mapGrid(m_map.cells.size()).cellPixels);
        layout->addWidget(scroll);
    } else {
        layout->addWidget(m_view);
    }
    layout->addWidget(legendOf(m_map, this));
    layout->addWidget(m_cell);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hint, 1);
    bottom->addWidget(closeButton);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CAddressMapDlg::OnCellHovered(int index) {
    m_cell->setText(index < 0
                        ? fromProgramText(qvx::res::kAddressMapNoCell)
                        : qvx::fromUserText(core::cellText(m_map.cells[static_cast<std::size_t>(index)])));
}

void CAddressMapDlg::OnCellClicked(int index) {
    const std::optional<std::string> address = core::chosenAddress(m_map, static_cast<std::size_t>(index));
    if (!address) return;
    if (m_chooseFree) m_chooseFree(*address);
    accept();
}
