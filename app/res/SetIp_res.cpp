#include "res/SetIp_res.h"

#include "res/resource.h"

namespace qvx::res {

const char* const kStepsText =
    "1. 把打印机和运行此软件的电脑连在同一局域网。\r\n"
    "2. 单击搜索打印机信息，搜出已连接的打印机。\r\n"
    "3. 单击搜索可用空闲IP，搜索出可用空闲IP地址。\r\n"
    "4. 在打印机信息列表中双击将被修改IP地址的列。\r\n"
    "5. 在可用空闲IP列表中双击要修改成的IP地址。\r\n"
    "6. 单击保存。\r\n"
    "7. 单击批量设置打印机。";

namespace {

constexpr unsigned kList = ReportView | AlignLeft | Border | TabStop;
constexpr unsigned kOctet = DigitsOnly | AutoScroll | TabStop;

const ControlTemplate kLocalPageControls[] = {
    // id                     kind                    x    y    cx   cy   text              style
    {IDC_LIST_PRINTERS, ControlKind::ListView, 18, 44, 293, 190, "", kList},
    {IDC_STATIC_PRINTER_COUNT, ControlKind::Text, 18, 236, 150, 8, "", 0},
    {IDC_BTN_SEARCH_PRINTERS, ControlKind::PushButton, 18, 23, 73, 14, "搜索打印机信息", TabStop},
    {IDC_BTN_SEARCH_FREE, ControlKind::PushButton, 350, 22, 65, 14, "搜索可用空闲IP", TabStop},
    {IDC_LIST_FREE, ControlKind::ListView, 320, 44, 116, 178, "", kList},
    {IDC_STATIC_FREE_COUNT, ControlKind::Text, 320, 224, 116, 8, "", 0},
    // 地址分布图 of the subnet, beside the free list
    {IDC_BTN_ADDRESS_MAP, ControlKind::PushButton, 320, 22, 28, 14, "分布图", TabStop},
    // what the free list leaves out (reserved addresses) and why, two lines at most
    {IDC_STATIC_FREE_NOTE, ControlKind::Text, 320, 235, 116, 20, "", 0},
    {IDC_EDIT_OCTET1, ControlKind::Edit, 97, 23, 33, 14, "", kOctet | Disabled},
    {IDC_STATIC, ControlKind::Text, 133, 27, 8, 8, ".", 0},
    {IDC_EDIT_OCTET2, ControlKind::Edit, 138, 22, 33, 14, "", kOctet | Disabled},
    {IDC_STATIC, ControlKind::Text, 174, 27, 8, 8, ".", 0},
    {IDC_EDIT_OCTET3, ControlKind::Edit, 179, 22, 33, 14, "", kOctet | Disabled},
    {IDC_STATIC, ControlKind::Text, 216, 27, 8, 8, ".", 0},
    {IDC_EDIT_OCTET4, ControlKind::Edit, 222, 22, 33, 14, "", kOctet},
    {IDC_BTN_SAVE, ControlKind::PushButton, 263, 21, 46, 16, "保存", TabStop},
    {IDC_BTN_BATCH_SET, ControlKind::PushButton, 287, 257, 67, 14, "批量设置打印机", TabStop},
    {IDC_BTN_ONE_KEY, ControlKind::PushButton, 287, 286, 67, 14, "一键配网", TabStop},
    {IDC_STATIC_STEPS, ControlKind::Text, 18, 245, 193, 60, kStepsText, 0},
};

}  // namespace

const DialogTemplate kLocalPage{IDD_LOCAL_PAGE,    460, 312, Child, nullptr, "MS Shell Dlg", 8, 0,
                                kLocalPageControls};

}  // namespace qvx::res
