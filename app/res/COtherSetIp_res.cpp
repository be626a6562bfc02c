#include "res/COtherSetIp_res.h"

#include "res/resource.h"

namespace qvx::res {

namespace {

constexpr ControlTemplate kOtherPageControls[] = {
    // id                           kind                   x    y   cx   cy   text  style
    {IDC_LIST_PRINTERS, ControlKind::ListView, 64, 44, 239, 197, "",
     ReportView | AlignLeft | Border | TabStop},
    {IDC_STATIC_PRINTER_COUNT, ControlKind::Text, 64, 243, 150, 8, "", 0},
    {IDC_BTN_SEARCH_PRINTERS_OTHER, ControlKind::PushButton, 69, 21, 84, 14, "搜索打印机信息", TabStop},
    {IDC_STATIC_HINT, ControlKind::Text, 68, 252, 233, 8,
     "说明：搜索打印机信息后，请右键选择要修改的打印机进行修改。", 0},
};

constexpr MenuItemTemplate kModifyItems[] = {
    {ID_MODIFY_MANUAL, "手动输入"},
};

constexpr MenuPopupTemplate kPrinterPopups[] = {
    {"修改", kModifyItems},
};

}  // namespace

const DialogTemplate kOtherPage{IDD_OTHER_PAGE,    410, 295, Child, nullptr, "MS Shell Dlg", 8, 0,
                                kOtherPageControls};

const MenuTemplate kPrinterPopup{IDR_PRINTER_POPUP, kPrinterPopups};

}  // namespace qvx::res
