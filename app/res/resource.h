// Resource and control IDs of the desktop program. The numbers are part of its interface: the
// templates in this folder, the handlers and the tests all name controls by them.
#pragma once

// Dialog templates.
inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDD_MAIN = 102;
inline constexpr int IDD_LOCAL_PAGE = 129;
inline constexpr int IDD_WAIT_POPUP = 130;
inline constexpr int IDD_MANUAL_PARAMS = 133;
inline constexpr int IDD_OTHER_PAGE = 134;
inline constexpr int IDD_JOURNAL = 135;
inline constexpr int IDD_PLAN = 140;
inline constexpr int IDD_ADDRESS_MAP = 136;

// Menus, icon, strings.
inline constexpr int IDR_MAIN_MENU = 131;
inline constexpr int IDR_PRINTER_POPUP = 132;
inline constexpr int IDR_LIST_ADAPTER_MENU = 135;
inline constexpr int IDI_MAIN = 128;
inline constexpr int IDS_ABOUT_ITEM = 101;

// Commands.
// windows.h defines these two with the same values
#ifndef IDOK
inline constexpr int IDOK = 1;
#endif
#ifndef IDCANCEL
inline constexpr int IDCANCEL = 2;
#endif
inline constexpr int IDM_ABOUT_ITEM = 16;
inline constexpr int ID_HELP_ABOUT = 32771;
inline constexpr int ID_MODIFY_MANUAL = 32772;
inline constexpr int ID_FILE_EXPORT = 32773;
inline constexpr int ID_FILE_JOURNAL = 32774;
inline constexpr int ID_VIEW_ADDRESS_MAP = 32775;
inline constexpr int ID_ADAPTER_FIRST = 32800;  ///< the 网卡 menu's items: first + index in the list

// Controls. Statics that no code refers to share IDC_STATIC.
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDC_TAB_PAGES = 1000;
inline constexpr int IDC_LIST_PRINTERS = 1001;
inline constexpr int IDC_BTN_SEARCH_PRINTERS = 1002;
inline constexpr int IDC_BTN_SEARCH_FREE = 1003;
inline constexpr int IDC_LIST_FREE = 1004;
inline constexpr int IDC_EDIT_OCTET1 = 1008;
inline constexpr int IDC_EDIT_OCTET2 = 1009;
inline constexpr int IDC_EDIT_OCTET3 = 1010;
inline constexpr int IDC_EDIT_OCTET4 = 1011;
inline constexpr int IDC_BTN_SAVE = 1012;
inline constexpr int IDC_BTN_BATCH_SET = 1013;
inline constexpr int IDC_BTN_ONE_KEY = 1014;
inline constexpr int IDC_STATIC_ELAPSED = 1015;
inline constexpr int IDC_IP_ADDRESS = 1016;
inline constexpr int IDC_IP_GATEWAY = 1017;
inline constexpr int IDC_IP_MASK = 1018;
inline constexpr int IDC_BTN_SEARCH_PRINTERS_OTHER = 1019;
inline constexpr int IDC_EDIT_MAC = 1021;
inline constexpr int IDC_STATIC_STEPS = 1022;
inline constexpr int IDC_STATIC_HINT = 1023;
inline constexpr int IDC_STATIC_PROGRESS = 1024;
inline constexpr int IDC_LIST_JOURNAL = 1025;
inline constexpr int IDC_BTN_EXPORT_JOURNAL = 1026;
inline constexpr int IDC_STATIC_FREE_NOTE = 1027;
inline constexpr int IDC_BTN_RELEASE_RESERVATION = 1028;
// The counts beside the lists ("8 台打印机", "243 个空闲IP").
inline constexpr int IDC_STATIC_PRINTER_COUNT = 1040;
inline constexpr int IDC_STATIC_FREE_COUNT = 1041;
/// The plan box's text (the Win32 program's plan of a batch or one-key).
inline constexpr int IDC_STATIC_PLAN = 1042;
inline constexpr int IDC_BTN_ADDRESS_MAP = 1029;
// 地址分布图's grid, its status line (the cell under the pointer) and its summary
inline constexpr int IDC_ADDRESS_MAP = 1030;
inline constexpr int IDC_STATIC_MAP_CELL = 1031;
inline constexpr int IDC_STATIC_MAP_SUMMARY = 1032;
inline constexpr int IDC_STATIC_MAP_HINT = 1033;
