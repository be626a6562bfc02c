// Drives Quorvex's Win32 dialogs through their controls over the fake library (see Driver.h):
// clicks, double-clicks, types and answers message boxes, then checks what the windows show and
// what the library was asked. Screenshots of every dialog go to the folder given as the first
// argument (BMP).
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "Driver.h"
#include "FakeQuorvexDLL.h"
#include "QuorvexDLL.h"
#include "quorvex/journal.h"
#include "res/resource.h"
#include "win32/CAddressMapDlg.h"

using namespace driver;

namespace {

std::wstring entryText(const fake::BatchCall& call) {
    std::wstring all;
    for (const auto& [index, text] : call.entries)
        all += std::to_wstring(index) + L":" + w(text.c_str()) + L";";
    return all;
}

fake::Script threePrinters() {
    fake::Script script;
    script.printers = {"02-51-56-00-00-01\nSN00000001\n203.0.113.20",
                       "02-51-56-00-00-02\nSN00000002\n203.0.113.21",
                       "02-51-56-00-00-03\nSN00000003\n203.0.113.22"};
    // a PC at 203.0.113.10/24 behind 203.0.113.1; the printers take what a batch gives them
    script.adapters = {{"lab0", quorvex::Ipv4Address{{203, 0, 113, 10}}, 24}};
    script.ruleChooses = "lab0";
    script.gateway = "203.0.113.1";
    script.printersMove = true;
    return script;
}

// the file dialog's name box
BOOL CALLBACK findVisibleEdit(HWND child, LPARAM out) {
    if (className(child) != L"Edit" || !IsWindowVisible(child)) return TRUE;
    *reinterpret_cast<HWND*>(out) = child;
    return FALSE;
}

// search, then a double-click on the first row, a host number typed and saved
void localSearchAndSave(HWND main, HWND page, HWND list, const HWND* octets) {
    fake::setScript(threePrinters());
    click(page, IDC_BTN_SEARCH_PRINTERS);
    CHECK(waitFor([&] { return rows(list) == 3; }), "search lists three printers");
    CHECK_TEXT(cell(list, 0, 0), L"SN00000003", "the last answer stands first: serial");
    CHECK_TEXT(cell(list, 0, 1), L"02-51-56-00-00-03", "MAC column");
    CHECK_TEXT(cell(list, 0, 2), L"203.0.113.22", "address column");
    const RECT row = itemRect(list, 0);
    // the 1 x 25 image list sets the height; the list view may add its grid line's pixel
    CHECK(row.bottom - row.top >= 25 && row.bottom - row.top <= 26,
          "rows are 25 pixels high: " + std::to_string(row.bottom - row.top));
    const DWORD styles = static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    CHECK((styles & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES)) == (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
          "full-row select and grid lines");

    // double-click, type the host number, save
    doubleClick(list, 0);
    CHECK(waitFor([&] { return textOf(octets[3]) == L"22"; }), "double-click fills the boxes");
    CHECK_TEXT(textOf(octets[0]) + L"." + textOf(octets[1]) + L"." + textOf(octets[2]), L"203.0.113",
               "first three boxes");
    type(octets[3], L"300");
    EXPECT_MESSAGE(L"seg >= 255", "300 breaks the octet rule", L"message-octet-rule");
    CHECK_TEXT(textOf(octets[3]), L"198", "the box is reset to 198");
    type(octets[3], L"77");
    CHECK(waitFor([&] { return textOf(octets[3]) == L"77"; }), "host number typed");
    click(page, IDC_BTN_SAVE);
    CHECK(waitFor([&] { return cell(list, 0, 2) == w("203.0.113.22 → 203.0.113.77"); }),
          "save shows the new address beside the printer's own, marked as planned");
    screenshot(main, L"main-local-page");
}

void localBatch(HWND page, HWND list) {
    fake::Script replies = threePrinters();
    replies.replies = {"ok-3;"};
    fake::setScript(replies);
    click(page, IDC_BTN_BATCH_SET);
    const std::wstring plan = ANSWER_MESSAGE(IDOK, "the batch asks its plan first", L"message-batch-plan");
    CHECK_TEXT(
        plan,
        w("批量设置将设置以下打印机：\nSN00000003  02-51-56-00-00-03  203.0.113.22 -> 203.0.113.77  掩码 "
          "255.255.255.0  网关 203.0.113.1\n确定发送吗？"),
        "the batch's plan");
    EXPECT_MESSAGE(
        w("SN00000003  02-51-56-00-00-03  203.0.113.22 -> 203.0.113.77  已确认\n打印机回复：\nok-3;"),
        "batch shows each printer's outcome, then the replies", L"message-batch");
    CHECK(waitFor([&] { return cell(list, 0, 2) == L"203.0.113.77"; }), "the list is searched again");
    fake::Calls calls = fake::calls();
    CHECK(!calls.batches.empty(), "batch called the library");
    if (!calls.batches.empty()) {
        CHECK_TEXT(entryText(calls.batches.back()), L"0:02-51-56-00-00-03\n203.0.113.77;",
                   "the saved slot only");
        CHECK(calls.batches.back().countIn == 32 && !calls.batches.back().gatewayGiven &&
                  !calls.batches.back().maskGiven,
              "32 slots, the adapter's mask and gateway");
    }
}

// the free-address search behind the popup, then a free address for the chosen row
void localFreeSearch(HWND main, HWND page, HWND list, HWND freeList, const HWND* octets,
                     const RECT& pageRect) {
    fake::Script free = threePrinters();
    for (int host = 100; host < 140; ++host)  // more than the list shows: it scrolls
        free.freeAddresses.push_back("203.0.113." + std::to_string(host));
    free.holdFreeScan = true;
    free.progressEnded = 120;
    fake::setScript(free);
    click(page, IDC_BTN_SEARCH_FREE);
    HWND popup = waitWindow([](HWND window) { return GetDlgItem(window, IDC_STATIC_ELAPSED) != nullptr; });
    CHECK(popup != nullptr, "the wait popup shows");
    if (popup) {
        HWND elapsed = GetDlgItem(popup, IDC_STATIC_ELAPSED);
        CHECK_TEXT(textOf(elapsed), L"1/s", "the popup starts at 1/s");
        CHECK(!IsWindowEnabled(main), "the main dialog takes no input behind the popup");
        const LONG style = GetWindowLongW(popup, GWL_STYLE);
        CHECK((style & WS_CAPTION) == WS_CAPTION && !(style & WS_SYSMENU) && textOf(popup).empty(),
              "a caption bar without text or system menu");
        CHECK(waitFor([&] { return textOf(elapsed) == L"2/s"; }, 8000), "the seconds count up");
        HWND progress = GetDlgItem(popup, IDC_STATIC_PROGRESS);
        CHECK(waitFor([&] { return textOf(progress) == w("已完成 120/254"); }), "the scan's progress shows");
        PostMessageW(popup, WM_COMMAND, IDCANCEL, 0);  // Esc
        Sleep(300);
        CHECK(IsWindowVisible(popup), "Esc does not close the popup");
        screenshot(popup, L"wait-popup");
        fake::releaseFreeScan();
        CHECK(waitFor([&] { return !IsWindow(popup); }), "the popup closes when the worker ends");
    }
    CHECK(waitFor([&] { return rows(freeList) == 40; }), "forty free addresses listed");
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    CHECK(GetScrollBarInfo(freeList, OBJID_VSCROLL, &bar) && !(bar.rgstate[0] & STATE_SYSTEM_INVISIBLE) &&
              bar.rcScrollBar.right <= pageRect.right,
          "the free list's scroll bar shows inside the page");
    CHECK_TEXT(cell(freeList, 0, 0), L"203.0.113.100", "library order");
    CHECK(IsWindowEnabled(main), "the main dialog takes input again");

    // a free address for the chosen row
    doubleClick(freeList, 1);
    CHECK(waitFor([&] { return textOf(octets[3]) == L"101"; }),
          "double-click on a free address fills the boxes");
    click(page, IDC_BTN_SAVE);
    CHECK(waitFor([&] { return cell(list, 0, 2) == w("203.0.113.77 → 203.0.113.101"); }),
          "the printer row keeps its place");
    screenshot(main, L"main-local-page-free");
}

// one-key: three printers, two free addresses; the plan is asked first
void localOneKey(HWND page) {
    fake::Script oneKey = threePrinters();
    oneKey.freeAddresses = {"203.0.113.100", "203.0.113.102"};
    oneKey.replies = {"r1;", "r2;"};
    fake::setScript(oneKey);
    const std::size_t before = fake::calls().batches.size();
    click(page, IDC_BTN_ONE_KEY);
    HWND question = waitWindow(isMessageBox);
    CHECK(question != nullptr, "one-key shows its plan");
    if (question) {
        const std::wstring plan = messageText(question);
        CHECK(plan.find(w("SN00000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.100")) !=
                      std::wstring::npos &&
                  plan.find(w("以下打印机不设置：")) != std::wstring::npos,
              "the plan names each printer's new address and the one left out: " + u(plan));
        CHECK_TEXT(textOf(GetDlgItem(question, IDCANCEL)), w("取消"), "the plan can be cancelled");
        screenshot(question, L"message-one-key-plan");
        PostMessageW(question, WM_COMMAND, IDOK, 0);
        waitFor([&] { return !IsWindow(question) || !IsWindowVisible(question); });
    }
    HWND report = waitWindow(isMessageBox);
    CHECK(report != nullptr, "one-key shows its outcome");
    if (report) {
        const std::wstring text = messageText(report);
        CHECK(text.find(w("203.0.113.20 -> 203.0.113.100  已确认")) != std::wstring::npos &&
                  text.find(w("未发送（没有可用空闲IP地址）")) != std::wstring::npos,
              "one line per printer: " + u(text));
        screenshot(report, L"message-one-key");
        PostMessageW(report, WM_COMMAND, IDOK, 0);
        waitFor([&] { return !IsWindow(report) || !IsWindowVisible(report); });
    }
    const fake::Calls calls = fake::calls();
    CHECK(calls.batches.size() == before + 1, "one-key sent one batch");
    if (calls.batches.size() == before + 1)
        CHECK_TEXT(entryText(calls.batches.back()),
                   L"0:02-51-56-00-00-01\n203.0.113.100;1:02-51-56-00-00-02\n203.0.113.102;",
                   "printer i takes free address i");
}

// 文件 > 导出列表…: both lists into one UTF-8 CSV file
void exportLists(HWND main) {
    PostMessageW(main, WM_COMMAND, ID_FILE_EXPORT, 0);
    HWND save = waitWindow([](HWND window) { return isDialogTitled(window, w("导出列表")); });
    CHECK(save != nullptr, "export asks for the file");
    if (save) {
        screenshot(save, L"export-dialog");
        HWND name = nullptr;
        EnumChildWindows(save, findVisibleEdit, reinterpret_cast<LPARAM>(&name));
        const std::wstring path = screenshotFolder() + L"\\lists.csv";
        DeleteFileW(path.c_str());
        if (name) SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageW(save, WM_COMMAND, IDOK, 0);
        std::string csv;
        waitFor([&] {
            FILE* in = _wfopen(path.c_str(), L"rb");
            if (!in) return false;
            char buffer[1024] = {};
            csv.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, in));
            std::fclose(in);
            return !csv.empty();
        });
        CHECK(
            // the plan saved for printer 3 outlived one-key, in a column of its own; one-key's
            // addresses left the free list
            csv.rfind("\xEF\xBB\xBF序列号,MAC地址,IP地址,待设置IP地址\r\n"
                      "SN00000003,02-51-56-00-00-03,203.0.113.22,203.0.113.101\r\n",
                      0) == 0 &&
                csv.find("\r\n\r\n可用空闲IP地址\r\n203.0.113.101\r\n203.0.113.103\r\n") != std::string::npos,
            "the CSV holds both lists in UTF-8: " + csv.substr(0, 60));
    }
}

void localPage(HWND main, HWND page) {
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    HWND freeList = GetDlgItem(page, IDC_LIST_FREE);
    HWND octets[] = {GetDlgItem(page, IDC_EDIT_OCTET1), GetDlgItem(page, IDC_EDIT_OCTET2),
                     GetDlgItem(page, IDC_EDIT_OCTET3), GetDlgItem(page, IDC_EDIT_OCTET4)};
    CHECK(columns(list) == 0 && columns(freeList) == 0, "before the first search the lists have no columns");
    CHECK(!IsWindowEnabled(octets[0]) && IsWindowEnabled(octets[3]), "only the fourth octet box takes input");
    // the page is narrower than its template: the free list, scroll bar included, ends inside it
    RECT pageRect{}, freeRect{};
    GetWindowRect(page, &pageRect);
    GetWindowRect(freeList, &freeRect);
    CHECK(freeRect.left < freeRect.right && freeRect.right < pageRect.right &&
              freeRect.bottom < pageRect.bottom,
          "the free list lies inside the page: right " + std::to_string(freeRect.right) + " < " +
              std::to_string(pageRect.right));

    localSearchAndSave(main, page, list, octets);
    localBatch(page, list);
    localFreeSearch(main, page, list, freeList, octets, pageRect);
    localOneKey(page);
    exportLists(main);

    // a failed search is a message, not empty rows
    fake::Script failing = threePrinters();
    failing.printerResult = QUORVEX_ERR_BIND;
    fake::setScript(failing);
    click(page, IDC_BTN_SEARCH_PRINTERS);
    EXPECT_MESSAGE(w("搜索打印机信息失败：无法绑定本地端口，可能另一个搜索正在进行。"), "failed search");
    CHECK(rows(list) == 0 && columns(list) == 3, "columns and no rows after a failed search");
}

// 地址分布图 from the button beside the free list and from 查看: each cell named in the status line,
// a click on a free cell filling the octet boxes as a double-click on the free list does, a click
// on any other cell filling nothing.
HWND openAddressMap(HWND main, HWND page, bool fromMenu) {
    if (fromMenu)
        PostMessageW(main, WM_COMMAND, ID_VIEW_ADDRESS_MAP, 0);
    else
        click(page, IDC_BTN_ADDRESS_MAP);
    const std::wstring title = w("地址分布图");
    HWND map = waitWindow([&](HWND window) { return isDialogTitled(window, title); });
    CHECK(map != nullptr && GetDlgItem(map, IDC_ADDRESS_MAP) != nullptr, "地址分布图 shows its grid");
    return map;
}

LPARAM cellCentre(HWND grid, int index) {
    return static_cast<LPARAM>(
        SendMessageW(grid, qvx::win32::MAPM_GETCELLCENTRE, static_cast<WPARAM>(index), 0));
}

void addressMap(HWND main, HWND page) {
    HWND freeList = GetDlgItem(page, IDC_LIST_FREE);
    HWND host = GetDlgItem(page, IDC_EDIT_OCTET4);
    fake::Script site = threePrinters();
    for (int n = 140; n < 180; ++n)  // none of them given out by the steps before
        site.freeAddresses.push_back("203.0.113." + std::to_string(n));
    fake::setScript(site);
    click(page, IDC_BTN_SEARCH_PRINTERS);
    CHECK(waitFor([&] { return rows(GetDlgItem(page, IDC_LIST_PRINTERS)) == 3; }),
          "map: three printers found");
    click(page, IDC_BTN_SEARCH_FREE);
    CHECK(waitFor([&] { return rows(freeList) == 40; }), "map: forty free addresses listed");
    type(host, L"9");

    HWND map = openAddressMap(main, page, false);
    if (!map) return;
    HWND grid = GetDlgItem(map, IDC_ADDRESS_MAP);
    HWND status = GetDlgItem(map, IDC_STATIC_MAP_CELL);
    // what the steps before reserved, if anything, is the record's; the rest is this search's
    const std::wstring summary = textOf(GetDlgItem(map, IDC_STATIC_MAP_SUMMARY));
    CHECK(summary.rfind(w("203.0.113.0/24：网络/广播地址 2，本机 1，网关 1，打印机 3，"), 0) == 0,
          "the summary counts each state: " + u(summary));
    const struct {
        int host;
        const char* status;
    } cells[] = {
        {20, "203.0.113.20：打印机 SN00000001（02-51-56-00-00-01）"},
        {1, "203.0.113.1：网关"},
        {10, "203.0.113.10：本机"},
        {250, "203.0.113.250：主机占用"},
        {150, "203.0.113.150：空闲"},
    };
    // the pointer itself away from the grid, so that only the moves below say where it is
    SetCursorPos(0, 0);
    for (const auto& c : cells) {
        const LPARAM at = cellCentre(grid, c.host);
        CHECK(waitFor([&] {
                  PostMessageW(grid, WM_MOUSEMOVE, 0, at);
                  Sleep(20);
                  return textOf(status) == w(c.status);
              }),
              std::string("the status line names ") + c.status + ": " + u(textOf(status)));
    }
    screenshot(map, L"address-map");
    leftClick(grid, cellCentre(grid, 20));
    Sleep(300);
    CHECK(IsWindow(map) && textOf(host) == L"9", "a click on a printer's cell fills nothing");
    leftClick(grid, cellCentre(grid, 150));
    CHECK(waitFor([&] { return !IsWindow(map); }), "a click on a free cell closes the map");
    CHECK_TEXT(textOf(GetDlgItem(page, IDC_EDIT_OCTET1)) + L"." + textOf(GetDlgItem(page, IDC_EDIT_OCTET2)) +
                   L"." + textOf(GetDlgItem(page, IDC_EDIT_OCTET3)) + L"." + textOf(host),
               L"203.0.113.150", "the free cell's address is in the octet boxes");

    map = openAddressMap(main, page, true);
    if (!map) return;
    PostMessageW(map, WM_COMMAND, IDCANCEL, 0);
    CHECK(waitFor([&] { return !IsWindow(map); }), "关闭 ends the map opened from 查看");
}

// a failed assignment is named, the dialog comes back with what was typed, the row stays
void otherPageFailedAssignment(HWND main, HWND page, HWND list) {
    fake::Script failing = threePrinters();
    failing.batchResult = QUORVEX_ERR_BIND;
    fake::setScript(failing);
    HWND dlg = openManualDialog(main, page, 1, nullptr);
    if (!dlg) return;
    fillManualDialog(dlg, MAKEIPADDRESS(198, 51, 100, 99), MAKEIPADDRESS(198, 51, 100, 1),
                     MAKEIPADDRESS(255, 255, 255, 0));
    click(dlg, IDOK);
    EXPECT_MESSAGE(w("设置打印机IP失败：无法绑定本地端口，可能另一个搜索正在进行。\n"
                     "SN00000002  02-51-56-00-00-02  198.51.100.77 -> 198.51.100.99  "
                     "未发送（无法绑定本地端口，可能另一个搜索正在进行。）"),
                   "failed assignment");
    HWND again =
        waitWindow([](HWND window) { return isDialogTitled(window, w("其它网段手动输入网络参数")); });
    CHECK(again != nullptr, "the dialog comes back");
    if (again) {
        DWORD typed = 0;
        SendMessageW(GetDlgItem(again, IDC_IP_ADDRESS), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&typed));
        CHECK(typed == static_cast<DWORD>(MAKEIPADDRESS(198, 51, 100, 99)), "with the address typed");
        click(again, IDCANCEL);
        waitFor([&] { return !IsWindow(again); });
    }
    CHECK_TEXT(cell(list, 1, 2), L"198.51.100.77", "no list update after a failed assignment");
    screenshot(main, L"main-other-page");
}

void otherPage(HWND main, HWND tab, HWND page) {
    CHECK(clickTab(tab, 1, page), "clicking tab 1 shows the other page");
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    fake::setScript(threePrinters());
    click(page, IDC_BTN_SEARCH_PRINTERS_OTHER);
    CHECK(waitFor([&] { return rows(list) == 3; }), "search on the other page");
    const DWORD styles = static_cast<DWORD>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    CHECK((styles & LVS_EX_SIMPLESELECT) != 0, "simple select on the other page");

    // right-click row 1: the context menu, 手动输入
    HWND dlg = openManualDialog(main, page, 1, L"context-menu");
    if (!dlg) return;
    CHECK_TEXT(textOf(GetDlgItem(dlg, IDC_EDIT_MAC)), L"02-51-56-00-00-02",
               "the MAC of the selection mark's row");
    CHECK_TEXT(className(GetDlgItem(dlg, IDC_IP_ADDRESS)), std::wstring(WC_IPADDRESSW),
               "an IP address control");
    fillManualDialog(dlg, MAKEIPADDRESS(198, 51, 100, 77), MAKEIPADDRESS(198, 51, 100, 1),
                     MAKEIPADDRESS(255, 255, 255, 0));
    screenshot(dlg, L"manual-dialog");
    const std::size_t before = fake::calls().batches.size();
    click(dlg, IDOK);
    EXPECT_MESSAGE(w("SN00000002  02-51-56-00-00-02  203.0.113.21 -> 198.51.100.77  已确认"),
                   "the printer's outcome", L"message-manual-outcome");
    CHECK(waitFor([&] { return cell(list, 1, 2) == L"198.51.100.77"; }), "searched again: the new address");
    fake::Calls calls = fake::calls();
    CHECK(calls.batches.size() == before + 1, "one assignment sent");
    if (calls.batches.size() == before + 1) {
        const fake::BatchCall& call = calls.batches.back();
        CHECK_TEXT(entryText(call), L"0:02-51-56-00-00-02\n198.51.100.77;", "entry 0 only");
        CHECK(call.gateway == "198.51.100.1" && call.mask == "255.255.255.0", "typed gateway and mask");
    }

    // a blank mask is refused, named, and the dialog keeps what was typed; nothing sent
    dlg = openManualDialog(main, page, 1, nullptr);
    if (!dlg) return;
    fillManualDialog(dlg, MAKEIPADDRESS(198, 51, 100, 88), MAKEIPADDRESS(198, 51, 100, 1), 0);
    click(dlg, IDOK);
    EXPECT_MESSAGE(w("输入参数不合法：子网掩码未填写。"), "a blank mask is refused",
                   L"message-manual-refused");
    DWORD kept = 0;
    SendMessageW(GetDlgItem(dlg, IDC_IP_ADDRESS), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&kept));
    CHECK(
        IsWindow(dlg) && IsWindowVisible(dlg) && kept == static_cast<DWORD>(MAKEIPADDRESS(198, 51, 100, 88)),
        "the dialog stays with what was typed");
    click(dlg, IDCANCEL);
    CHECK(waitFor([&] { return !IsWindow(dlg); }), "cancel closes it");
    CHECK(fake::calls().batches.size() == before + 1, "nothing sent after a refusal");
    CHECK_TEXT(cell(list, 1, 2), L"198.51.100.77", "the row is unchanged");

    otherPageFailedAssignment(main, page, list);
}

void adapterMenu(HWND main, HWND local) {
    fake::Script script = threePrinters();
    script.adapters = {{"eth0", quorvex::Ipv4Address{{203, 0, 113, 10}}, 24},
                       {"eth1", quorvex::Ipv4Address{{198, 51, 100, 10}}, 24}};
    script.ruleChooses = "eth0";
    fake::setScript(script);
    HMENU adapters = GetSubMenu(GetMenu(main), 1);
    SendMessageW(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(adapters), 1);
    CHECK(GetMenuItemCount(adapters) == 2, "the 网卡 menu lists the PC's adapters");
    wchar_t label[64] = {};
    GetMenuStringW(adapters, 1, label, 64, MF_BYPOSITION);
    CHECK_TEXT(label, L"eth1  198.51.100.10/24", "an adapter's name, address and prefix");
    CHECK((GetMenuState(adapters, 0, MF_BYPOSITION) & MF_CHECKED) != 0, "the adapter in use is checked");
    PostMessageW(main, WM_COMMAND, ID_ADAPTER_FIRST + 1, 0);
    CHECK(waitFor([&] { return textOf(main) == w("Quorvex 2022-01-13 — 网卡 eth1  198.51.100.10/24"); }),
          "the title names the chosen adapter: " + u(textOf(main)));
    click(local, IDC_BTN_SEARCH_PRINTERS);
    CHECK(waitFor([&] {
              const fake::Calls calls = fake::calls();
              return !calls.sides.empty() && calls.sides.back().interfaceName == "eth1";
          }),
          "the next search runs on the chosen adapter");
    wchar_t remembered[64] = {};
    DWORD size = sizeof remembered - sizeof remembered[0];
    RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvex", L"AdapterName", RRF_RT_REG_SZ, nullptr, remembered,
                 &size);
    CHECK_TEXT(remembered, L"eth1", "the chosen adapter is remembered for the next run");
}

void clickHeading(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT r{};
    SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r));
    leftClick(header, centre(r));
}

std::wstring columnTexts(HWND list, int column) {
    std::wstring texts;
    for (int r = 0; r < rows(list); ++r)
        texts += cell(list, r, column) + L";";
    return texts;
}

// A save after a sort reaches the printer's own batch table slot.
void saveAfterSort(HWND tab, HWND local, const fake::Script& wide) {
    // as filled: printer 0E-0F-AC in slot 0, 02-00 in slot 1, DE-DD in slot 2
    CHECK(clickTab(tab, 0, local), "back to the local page");
    HWND list = GetDlgItem(local, IDC_LIST_PRINTERS);
    fake::setScript(wide);
    click(local, IDC_BTN_SEARCH_PRINTERS);
    CHECK(waitFor([&] { return rows(list) == 3; }), "searched again");
    doubleClick(list, 1);  // 02-00-00-00-00-00, 203.0.113.9
    HWND host = GetDlgItem(local, IDC_EDIT_OCTET4);
    CHECK(waitFor([&] { return textOf(host) == L"9"; }), "double-click fills the boxes");
    clickHeading(list, 1);  // by MAC: 02-00 moves to the top
    CHECK(waitFor([&] { return cell(list, 0, 1) == L"02-00-00-00-00-00"; }), "sorted by MAC");
    type(host, L"55");
    CHECK(waitFor([&] { return textOf(host) == L"55"; }), "host number typed");
    click(local, IDC_BTN_SAVE);
    CHECK(waitFor([&] { return cell(list, 0, 2) == w("203.0.113.9 → 203.0.113.55"); }),
          "the save changes the printer double-clicked, wherever its row went");
    fake::setScript(wide);
    click(local, IDC_BTN_BATCH_SET);
    ANSWER_MESSAGE(IDOK, "the batch's plan");
    EXPECT_MESSAGE(w("MMMMMMMMMM  02-00-00-00-00-00  203.0.113.9 -> 203.0.113.55  已确认"),
                   "the batch's message");
    const fake::Calls calls = fake::calls();
    CHECK(!calls.batches.empty(), "batch sent");
    if (!calls.batches.empty())
        // the checked batch goes out packed: its one entry is the printer double-clicked
        CHECK_TEXT(entryText(calls.batches.back()), L"0:02-00-00-00-00-00\n203.0.113.55;",
                   "the entry names the printer double-clicked, not the row's new occupant");
}

// Both printer lists show ten-character serial numbers and MAC texts whole, sort by a click on
// a heading, and a save after a sort reaches the printer's own batch table slot.
void printerLists(HWND main, HWND tab, HWND local, HWND other) {
    // on the lab's network, so that the save and the batch pass the address rules
    fake::Script wide = threePrinters();
    wide.printers = {"DE-DD-DD-DD-DD-DD\nWWWWWWWWWW\n203.0.113.30",
                     "02-00-00-00-00-00\nMMMMMMMMMM\n203.0.113.9",
                     "02-51-56-0E-0F-AC\nmmmmmmmmmm\n203.0.113.100"};
    for (const auto& [page, search, name] :
         {std::tuple{local, IDC_BTN_SEARCH_PRINTERS, L"lists-local-page"},
          std::tuple{other, IDC_BTN_SEARCH_PRINTERS_OTHER, L"lists-other-page"}}) {
        CHECK(clickTab(tab, page == local ? 0 : 1, page), "the page shows");
        HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
        fake::setScript(wide);
        click(page, search);
        CHECK(waitFor([&] { return rows(list) == 3; }), "three printers listed");
        for (int c = 0; c < 2; ++c) {
            const int width =
                static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
            for (int r = 0; r < rows(list); ++r) {
                const std::wstring text = cell(list, r, c);
                const int needed = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                                 reinterpret_cast<LPARAM>(text.c_str()))) +
                                   12;  // the list view's label margins
                CHECK(width >= needed, "\"" + u(text) + "\" shows whole: column " + std::to_string(width) +
                                           " >= " + std::to_string(needed));
            }
        }
        // until a click the rows stand in the reverse order of the answers; a click sorts
        CHECK_TEXT(columnTexts(list, 2), L"203.0.113.100;203.0.113.9;203.0.113.30;", "the rows as filled");
        clickHeading(list, 2);
        CHECK(waitFor([&] { return columnTexts(list, 2) == L"203.0.113.9;203.0.113.30;203.0.113.100;"; }),
              "a click on the address heading sorts by number: " + u(columnTexts(list, 2)));
        clickHeading(list, 2);
        CHECK(waitFor([&] { return columnTexts(list, 2) == L"203.0.113.100;203.0.113.30;203.0.113.9;"; }),
              "a second click reverses: " + u(columnTexts(list, 2)));
        clickHeading(list, 0);
        CHECK(waitFor([&] { return columnTexts(list, 0) == L"MMMMMMMMMM;mmmmmmmmmm;WWWWWWWWWW;"; }),
              "the serial heading sorts as text: " + u(columnTexts(list, 0)));
        screenshot(main, name);
    }

    saveAfterSort(tab, local, wide);

    // a scan that can ask no ARP question (SendARP unsupported) says so
    fake::Script noArp = wide;
    noArp.freeResult = QUORVEX_ERR_STARTUP;
    noArp.freeLacksArp = true;
    fake::setScript(noArp);
    click(local, IDC_BTN_SEARCH_FREE);
    EXPECT_MESSAGE(w("无法进行ARP查询，无法搜索空闲IP。"), "the scan names the ARP query", L"message-no-arp");
}

// The record keeps an address for a printer that is off: its move, the journal's newest entry.
bool reserveForAnOffPrinter() {
    quorvex::JournalRow row;
    row.time = quorvex::journalTimeNow();
    row.run = quorvex::newJournalRun();
    row.face = "cli";
    row.command = "assign";
    row.serial = "SN00000009";
    row.mac = "02-51-56-00-00-09";
    row.oldAddress = "203.0.113.29";
    row.newAddress = "203.0.113.99";
    row.outcome = quorvex::JournalOutcome::Confirmed;
    quorvex::JournalWriter writer(quorvex::journalPath());
    return !writer.open() && !writer.append(row);
}

// 释放保留 over the selected row: asked first, then the list shows the release first.
void releaseReservation(HWND journal) {
    HWND list = GetDlgItem(journal, IDC_LIST_JOURNAL);
    HWND release = GetDlgItem(journal, IDC_BTN_RELEASE_RESERVATION);
    CHECK(release != nullptr, "the journal list has 释放保留");
    if (!release) return;
    CHECK_TEXT(textOf(release), w("释放保留"), "the release button's text");
    CHECK_TEXT(cell(list, 0, 5), w("203.0.113.99"), "the reserved move stands first");
    CHECK_TEXT(cell(list, 0, 1), w("命令行 assign"), "the 来源 column names the command that made it");
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    click(journal, IDC_BTN_RELEASE_RESERVATION);
    const std::wstring question = ANSWER_MESSAGE(IDOK, "the release asks first", L"journal-release-question");
    CHECK(question.find(w("已保留给打印机 SN00000009")) != std::wstring::npos,
          "the question names the printer: " + u(question));
    CHECK(waitFor([&] { return cell(list, 0, 6) == w("已释放保留"); }), "the list shows the release first");
    CHECK_TEXT(cell(list, 0, 4), w("203.0.113.99"), "the release names the address it ends");
    CHECK_TEXT(cell(list, 0, 1), w("桌面释放保留"), "the release's 来源");
    screenshot(journal, L"journal-released");
}

// 文件 → 操作记录…: what the pages sent above, newest first.
void journalList(HWND main) {
    CHECK(reserveForAnOffPrinter(), "a reservation is written to the journal");
    PostMessageW(main, WM_COMMAND, ID_FILE_JOURNAL, 0);
    const std::wstring title = w("操作记录");
    HWND journal = waitWindow([&](HWND window) { return isDialogTitled(window, title); });
    CHECK(journal != nullptr, "the journal list shows");
    if (!journal) return;
    HWND list = GetDlgItem(journal, IDC_LIST_JOURNAL);
    const auto rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    CHECK(rows > 0, "the journal holds the moves the pages sent");
    bool confirmed = false, batch = false, manual = false, shortRuns = true;
    for (int row = 0; row < rows; ++row) {
        confirmed = confirmed || cell(list, row, 6) == w("已确认");
        batch = batch || cell(list, row, 1) == w("桌面批量");
        manual = manual || cell(list, row, 1) == w("手动输入");
        // the run's short id: its random part, the time stands in the first column
        shortRuns = shortRuns && cell(list, row, 7).size() == 6;
    }
    CHECK(confirmed, "a move is listed with its outcome");
    CHECK(batch, "a move of 批量设置打印机 is listed as 桌面批量");
    CHECK(manual, "a move of 手动输入 is listed as 手动输入");
    CHECK(shortRuns, "each row shows its run's short id");
    screenshot(journal, L"journal");
    releaseReservation(journal);
    click(journal, IDCANCEL);
    CHECK(waitFor([&] { return !IsWindow(journal); }), "关闭 closes the journal list");
}

void aboutBox(HWND main) {
    HMENU system = GetSystemMenu(main, FALSE);
    wchar_t item[64] = {};
    GetMenuStringW(system, 16, item, 64, MF_BYCOMMAND);
    CHECK_TEXT(item, w("关于 Quorvex(&A)..."), "the system menu's About item");
    PostMessageW(main, WM_SYSCOMMAND, 16, 0);
    const std::wstring title = w("关于 Quorvex");
    HWND about = waitWindow([&](HWND window) { return isDialogTitled(window, title); });
    CHECK(about != nullptr, "the About box shows");
    if (!about) return;
    screenshot(about, L"about");
    click(about, IDOK);
    CHECK(waitFor([&] { return !IsWindow(about); }), "OK closes the About box");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    setScreenshotFolder(argc > 1 ? argv[1] : L".");
    fake::reset();
    HWND main = startProgram(L"Quorvex 2022-01-13");
    CHECK(main != nullptr, "the main dialog shows");
    if (!main) return 1;
    HWND tab = GetDlgItem(main, IDC_TAB_PAGES);
    HWND local = childDialogWith(tab, IDC_BTN_SEARCH_PRINTERS);
    HWND other = childDialogWith(tab, IDC_BTN_SEARCH_PRINTERS_OTHER);
    CHECK(local && other, "both pages are children of the tab control");
    CHECK(local && IsWindowVisible(local) && other && !IsWindowVisible(other), "the local page shows first");
    CHECK(GetMenu(main) != nullptr, "the main dialog has its menu");
    screenshot(main, L"main-start");
    if (local && other) {
        localPage(main, local);
        otherPage(main, tab, other);
        printerLists(main, tab, local, other);  // on the library's own choice of adapter
        addressMap(main, local);                // on the library's own choice of adapter, as the lists
        adapterMenu(main, local);
        journalList(main);
    }
    aboutBox(main);

    CHECK(closeProgram(main), "closing the main dialog ends the program");
    std::printf("%d failure(s)\n", failures());
    return failures() == 0 ? 0 : 1;
}
