#include "win32/CAddressMapDlg.h"

#include <algorithm>

#include "res/AddressMap_res.h"
#include "res/resource.h"
#include "win32/Text.h"

namespace qvx::win32 {

namespace {

constexpr wchar_t kGridClass[] = L"QuorvexAddressMap";
constexpr int kMargin = 10;
constexpr int kGap = 6;
constexpr int kLegendRow = 18;
constexpr int kLegendColumns = 5;  ///< at most; fewer when the grid is narrower
constexpr int kLegendColumnWidth = 110;
constexpr int kLegendSwatch = 11;
/// A map with more rows than this scrolls (a /21, a /20); a /22 never does.
constexpr int kRowsWithoutScrolling = 32;

COLORREF colourOf(quorvex::AddressState state) {
    const auto index = static_cast<std::size_t>(state);
    const unsigned rgb = index < res::kMapStateColours ? res::kMapStateColour[index] : 0xFFFFFF;
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

/// The grid window's state: the map, its layout, the row scrolled to the top, the cell under
/// the pointer.
struct Grid {
    CAddressMapDlg* dialog = nullptr;
    const quorvex::AddressMap* map = nullptr;
    core::MapGrid layout;
    int labelWidth = 0;
    int width = 0;  ///< the window's client width
    int legendColumns = kLegendColumns;
    int visibleRows = 0;
    int topRow = 0;
    int hovered = -1;
    HFONT font = nullptr;

    int legendLines() const {
        int shown = 0;
        for (std::size_t i = 0; i < quorvex::kAddressStateCount; ++i)
            shown += map->count(quorvex::allAddressStates()[i]) > 0 ? 1 : 0;
        return (shown + legendColumns - 1) / legendColumns;
    }
    int cellsHeight() const { return visibleRows * layout.cellPixels + 1; }
    RECT cellRect(int index) const {
        const int size = layout.cellPixels;
        const int x = labelWidth + (index % layout.columns) * size;
        const int y = (index / layout.columns - topRow) * size;
        return {x, y, x + size + 1, y + size + 1};
    }
    int cellAt(int x, int y) const {
        if (x < labelWidth || y < 0 || y >= cellsHeight() - 1) return -1;
        const int column = (x - labelWidth) / layout.cellPixels;
        if (column >= layout.columns) return -1;
        const int index = (y / layout.cellPixels + topRow) * layout.columns + column;
        return index < static_cast<int>(map->cells.size()) ? index : -1;
    }
};

Grid* gridOf(HWND window) {
    return reinterpret_cast<Grid*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void paintLegend(HDC dc, const Grid& grid, int top) {
    int shown = 0;
    const int columnWidth = grid.width / grid.legendColumns;
    for (std::size_t i = 0; i < quorvex::kAddressStateCount; ++i) {
        const quorvex::AddressState state = quorvex::allAddressStates()[i];
        if (grid.map->count(state) == 0) continue;
        const int x = (shown % grid.legendColumns) * columnWidth;
        const int y = top + (shown / grid.legendColumns) * kLegendRow;
        HBRUSH brush = CreateSolidBrush(colourOf(state));
        SelectObject(dc, brush);
        Rectangle(dc, x, y + 3, x + kLegendSwatch, y + 3 + kLegendSwatch);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
        const std::wstring text =
            widen(std::string(core::stateLabel(state)) + " " + std::to_string(grid.map->count(state)));
        RECT place{x + kLegendSwatch + 4, y, x + columnWidth, y + kLegendRow};
        DrawTextW(dc, text.c_str(), -1, &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        ++shown;
    }
}

void paintGrid(HWND window, const Grid& grid) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    SelectObject(dc, grid.font);
    SetBkMode(dc, TRANSPARENT);
    const unsigned lineRgb = res::kMapGridLine;
    HPEN line = CreatePen(PS_SOLID, 1, RGB((lineRgb >> 16) & 0xFF, (lineRgb >> 8) & 0xFF, lineRgb & 0xFF));
    HGDIOBJ oldPen = SelectObject(dc, line);
    const int first = grid.topRow * grid.layout.columns;
    const int last = std::min(static_cast<int>(grid.map->cells.size()),
                              (grid.topRow + grid.visibleRows) * grid.layout.columns);
    for (int index = first; index < last; ++index) {
        const RECT cell = grid.cellRect(index);
        if (index % grid.layout.columns == 0) {
            const std::wstring label = widenUtf8(grid.map->cells[index].address.toString());
            RECT place{0, cell.top, grid.labelWidth - kGap, cell.bottom};
            DrawTextW(dc, label.c_str(), -1, &place, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
        HBRUSH brush = CreateSolidBrush(colourOf(grid.map->cells[index].state));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    if (grid.hovered >= first && grid.hovered < last) {
        const RECT cell = grid.cellRect(grid.hovered);
        HPEN mark = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
        SelectObject(dc, mark);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, cell.left + 1, cell.top + 1, cell.right, cell.bottom);
        SelectObject(dc, line);
        DeleteObject(mark);
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    paintLegend(dc, grid, grid.cellsHeight() + kGap);
    SelectObject(dc, oldPen);
    DeleteObject(line);
    EndPaint(window, &paint);
}

void scrollTo(HWND window, Grid& grid, int row) {
    const int most = std::max(0, grid.layout.rows - grid.visibleRows);
    row = std::clamp(row, 0, most);
    if (row == grid.topRow) return;
    grid.topRow = row;
    SetScrollPos(window, SB_VERT, row, TRUE);
    InvalidateRect(window, nullptr, TRUE);
}

void onVerticalScroll(HWND window, Grid& grid, WPARAM wParam) {
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            return scrollTo(window, grid, grid.topRow - 1);
        case SB_LINEDOWN:
            return scrollTo(window, grid, grid.topRow + 1);
        case SB_PAGEUP:
            return scrollTo(window, grid, grid.topRow - grid.visibleRows);
        case SB_PAGEDOWN:
            return scrollTo(window, grid, grid.topRow + grid.visibleRows);
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            return scrollTo(window, grid, HIWORD(wParam));
        default:
            return;
    }
}

void onPointer(HWND window, Grid& grid, LPARAM lParam) {
    const int index = grid.cellAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    if (index == grid.hovered) return;
    grid.hovered = index;
    InvalidateRect(window, nullptr, FALSE);
    TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, window, 0};
    TrackMouseEvent(&leave);
    grid.dialog->OnCellHovered(index);
}

LRESULT CALLBACK gridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    Grid* grid = gridOf(window);
    if (!grid) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            paintGrid(window, *grid);
            return 0;
        case WM_MOUSEMOVE:
            onPointer(window, *grid, lParam);
            return 0;
        case WM_MOUSELEAVE:
            grid->hovered = -1;
            InvalidateRect(window, nullptr, FALSE);
            grid->dialog->OnCellHovered(-1);
            return 0;
        case WM_LBUTTONDOWN: {
            const int index =
                grid->cellAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            if (index >= 0) grid->dialog->OnCellClicked(index);
            return 0;
        }
        case WM_VSCROLL:
            onVerticalScroll(window, *grid, wParam);
            return 0;
        case WM_MOUSEWHEEL:
            scrollTo(window, *grid, grid->topRow - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
            return 0;
        case MAPM_GETCELLCENTRE: {
            const int index = static_cast<int>(wParam);
            const int row = index / grid->layout.columns;
            if (index < 0 || index >= static_cast<int>(grid->map->cells.size()) || row < grid->topRow ||
                row >= grid->topRow + grid->visibleRows)
                return -1;
            const RECT cell = grid->cellRect(index);
            return MAKELRESULT((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        }
        case WM_NCDESTROY:
            delete grid;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return DefWindowProcW(window, message, wParam, lParam);
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void registerGridClass() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = gridProc;
        wc.hInstance = instance();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kGridClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

void place(HWND control, int x, int y, int width, int height) {
    MoveWindow(control, x, y, width, height, FALSE);
}

}  // namespace

INT_PTR CAddressMapDlg::onMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return OnInitDialog();
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd(), LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The grid's size decides the dialog's: the texts and 关闭 go around it, in pixels.
BOOL CAddressMapDlg::OnInitDialog() {
    registerGridClass();
    auto* grid = new Grid;
    grid->dialog = this;
    grid->map = &m_map;
    grid->layout = core::mapGrid(m_map.cells.size());
    grid->visibleRows = std::min(grid->layout.rows, kRowsWithoutScrolling);
    grid->font = reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0));
    HDC dc = GetDC(hwnd());
    HGDIOBJ old = SelectObject(dc, grid->font);
    SIZE label{};
    GetTextExtentPoint32W(dc, L"255.255.255.255", 15, &label);
    const std::wstring summary = widen(core::mapSummary(m_map));
    SIZE summaryLine{};
    GetTextExtentPoint32W(dc, summary.c_str(), static_cast<int>(summary.size()), &summaryLine);
    SelectObject(dc, old);
    ReleaseDC(hwnd(), dc);
    grid->labelWidth = label.cx + kGap;
    const bool scrolls = grid->layout.rows > grid->visibleRows;
    const int gridWidth = grid->labelWidth + grid->layout.columns * grid->layout.cellPixels + 1 +
                          (scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    grid->width = gridWidth;
    grid->legendColumns = std::clamp(gridWidth / kLegendColumnWidth, 1, kLegendColumns);
    const int gridHeight = grid->cellsHeight() + kGap + grid->legendLines() * kLegendRow;
    const int width = std::max({gridWidth, 4 * kLegendColumnWidth, static_cast<int>(summaryLine.cx) + kGap});
    const int line = label.cy + 4;

    int y = kMargin;
    place(item(IDC_STATIC_MAP_SUMMARY), kMargin, y, width, line);
    SetWindowTextW(item(IDC_STATIC_MAP_SUMMARY), summary.c_str());
    y += line + kGap;
    HWND window = CreateWindowExW(
        0, kGridClass, nullptr, WS_CHILD | WS_VISIBLE | (scrolls ? WS_VSCROLL : 0), kMargin, y, gridWidth,
        gridHeight, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_ADDRESS_MAP)), instance(), grid);
    if (!window) delete grid;
    if (window && scrolls) {
        SCROLLINFO info{sizeof info,
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        grid->layout.rows - 1,
                        static_cast<UINT>(grid->visibleRows),
                        0,
                        0};
        SetScrollInfo(window, SB_VERT, &info, TRUE);
    }
    y += gridHeight + kGap;
    place(item(IDC_STATIC_MAP_CELL), kMargin, y, width, line);
    setWindowText(item(IDC_STATIC_MAP_CELL), res::kAddressMapNoCell);
    y += line + kGap;
    RECT button{0, 0, 50, 14};
    MapDialogRect(hwnd(), &button);
    place(item(IDC_STATIC_MAP_HINT), kMargin, y + (button.bottom - line) / 2, width - button.right - kGap,
          line);
    place(item(IDCANCEL), kMargin + width - button.right, y, button.right, button.bottom);
    y += button.bottom + kMargin;

    RECT frame{0, 0, width + 2 * kMargin, y};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE)));
    SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CAddressMapDlg::OnCellHovered(int index) {
    HWND status = item(IDC_STATIC_MAP_CELL);
    if (index < 0) {
        setWindowText(status, res::kAddressMapNoCell);
        return;
    }
    SetWindowTextW(status, widen(core::cellText(m_map.cells[static_cast<std::size_t>(index)])).c_str());
}

void CAddressMapDlg::OnCellClicked(int index) {
    const std::optional<std::string> address = core::chosenAddress(m_map, static_cast<std::size_t>(index));
    if (!address) return;
    if (m_chooseFree) m_chooseFree(*address);
    EndDialog(hwnd(), IDOK);
}

}  // namespace qvx::win32
