#include "res/CQuorvexDlg_res.h"

#include "res/resource.h"

namespace qvx::res {

namespace {

constexpr ControlTemplate kMainControls[] = {
    // id          kind                     x  y  cx   cy   text  style
    {IDC_TAB_PAGES, ControlKind::TabControl, 7, 7, 377, 305, "", TabStop},
};

constexpr ControlTemplate kAboutControls[] = {
    {IDC_STATIC, ControlKind::Icon, 14, 14, 20, 20, "128", 0},
    {IDC_STATIC, ControlKind::Text, 42, 14, 114, 8, "Quorvex，1.0.0.4 版", 0},
    {IDC_STATIC, ControlKind::Text, 42, 26, 114, 8, "为网络打印机设置IP地址的工具", 0},
    {IDOK, ControlKind::DefPushButton, 113, 41, 50, 14, "确定", TabStop},
};

constexpr ControlTemplate kJournalControls[] = {
    // Eight columns, 来源 and 运行 among them: wide enough that none is cut.
    {IDC_LIST_JOURNAL, ControlKind::ListView, 7, 7, 506, 186, "", ReportView | AlignLeft | Border | TabStop},
    {IDC_BTN_RELEASE_RESERVATION, ControlKind::PushButton, 343, 199, 50, 14, "释放保留", TabStop},
    {IDC_BTN_EXPORT_JOURNAL, ControlKind::PushButton, 403, 199, 50, 14, "导出列表…", TabStop},
    {IDCANCEL, ControlKind::DefPushButton, 463, 199, 50, 14, "关闭", TabStop},
};

constexpr MenuItemTemplate kHelpItems[] = {
    {ID_HELP_ABOUT, "关于Quorvex"},
};

constexpr MenuItemTemplate kFileItems[] = {
    {ID_FILE_EXPORT, "导出列表…"},
    {ID_FILE_JOURNAL, "操作记录…"},
};

constexpr MenuItemTemplate kViewItems[] = {
    {ID_VIEW_ADDRESS_MAP, "地址分布图…"},
};

constexpr MenuPopupTemplate kMainPopups[] = {
    {"说明", kHelpItems},
};

constexpr MenuPopupTemplate kListAndAdapterPopups[] = {
    {"文件", kFileItems},
    {"网卡", {}},  // one item per adapter of the PC, filled as the menu opens
    {"查看", kViewItems},
};

constexpr StringTemplate kStringTable[] = {
    {IDS_ABOUT_ITEM, "关于 Quorvex(&A)..."},
};

}  // namespace

const DialogTemplate kMainDialog{IDD_MAIN,
                                 391,
                                 319,
                                 Popup | Caption | SysMenu | ModalFrame | AppWindow,
                                 "Quorvex",
                                 "MS Shell Dlg",
                                 9,
                                 IDR_MAIN_MENU,
                                 kMainControls};

const DialogTemplate kAboutDialog{
    IDD_ABOUT, 170,           62, Popup | Caption | SysMenu | ModalFrame, "关于 Quorvex", "MS Shell Dlg", 9,
    0,         kAboutControls};

const DialogTemplate kJournalDialog{
    IDD_JOURNAL,     520, 220, Popup | Caption | SysMenu | ModalFrame, "操作记录", "MS Shell Dlg", 9, 0,
    kJournalControls};

const MenuTemplate kMainMenu{IDR_MAIN_MENU, kMainPopups};
const MenuTemplate kListAndAdapterMenu{IDR_LIST_ADAPTER_MENU, kListAndAdapterPopups};

const std::span<const StringTemplate> kStrings{kStringTable};

const char* const kTabTexts[2] = {"本地网络设置IP", "其他网段设置IP"};
const char* const kMainTitle = "Quorvex 2022-01-13";

}  // namespace qvx::res
