// What the Win32 pages show and ask, over the fake library (see Driver.h): a saved address marked
// as planned beside the printer's own, the counts beside the lists, the free list's marks whole,
// the batch's plan in a box as wide as its lines with 取消 the default, the warning icon on a
// refusal, and the other page's double-click. Screenshots go to the folder given as the first
// argument (BMP).
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "Driver.h"
#include "FakeQuorvexDLL.h"
#include "QuorvexDLL.h"
#include "res/resource.h"

using namespace driver;

namespace {

fake::Script twoPrinters() {
    fake::Script script;
    script.printers = {"02-51-56-00-00-01\nSN00000001\n203.0.113.20",
                       "02-51-56-00-00-02\nSN00000002\n203.0.113.21"};
    // a PC at 203.0.113.10/24 behind 203.0.113.1; the printers take what a batch gives them
    script.adapters = {{"lab0", quorvex::Ipv4Address{{203, 0, 113, 10}}, 24}};
    script.ruleChooses = "lab0";
    script.gateway = "203.0.113.1";
    script.printersMove = true;
    // in no order: the list reads by address
    script.freeAddresses = {"203.0.113.101", "203.0.113.9", "203.0.113.130"};
    return script;
}

int stringWidth(HWND list, const std::wstring& text) {
    return static_cast<int>(
        SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int columnWidth(HWND list, int column) {
    return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

// Saves the printer of `row` (at 203.0.113.<now>) for 203.0.113.<host>.
void save(HWND page, HWND list, int row, const wchar_t* now, const wchar_t* host) {
    HWND last = GetDlgItem(page, IDC_EDIT_OCTET4);
    doubleClick(list, row);
    CHECK(waitFor([&] { return textOf(last) == now; }), "the double-click fills the boxes");
    type(last, host);
    CHECK(waitFor([&] { return textOf(last) == host; }), "host number typed");
    click(page, IDC_BTN_SAVE);
}

// The static holding the box's text: the one with the longest text.
HWND textControl(HWND box) {
    HWND longest = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (className(child) == L"Static" && (!longest || textOf(child).size() > textOf(longest).size()))
            longest = child;
    return longest;
}

bool hasIcon(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (className(child) == L"Static" && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return true;
    return false;
}

void localPage(HWND main, HWND page) {
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    HWND freeList = GetDlgItem(page, IDC_LIST_FREE);
    fake::setScript(twoPrinters());
    click(page, IDC_BTN_SEARCH_PRINTERS);
    CHECK(waitFor([&] { return rows(list) == 2; }), "two printers listed");
    CHECK(waitFor([&] { return textOf(GetDlgItem(page, IDC_STATIC_PRINTER_COUNT)) == w("2 台打印机"); }),
          "the printer count");
    click(page, IDC_BTN_SEARCH_FREE);
    CHECK(waitFor([&] { return rows(freeList) == 3; }), "three free addresses listed");
    CHECK(waitFor([&] { return textOf(GetDlgItem(page, IDC_STATIC_FREE_COUNT)) == w("3 个空闲IP"); }),
          "the free count: " + u(textOf(GetDlgItem(page, IDC_STATIC_FREE_COUNT))));
    CHECK_TEXT(cell(freeList, 0, 0) + L";" + cell(freeList, 1, 0) + L";" + cell(freeList, 2, 0),
               L"203.0.113.9;203.0.113.101;203.0.113.130", "the free list reads by address");

    // a refusal carries the warning icon
    save(page, list, 0, L"21", L"10");
    HWND refusal = waitWindow(isMessageBox);
    CHECK(refusal != nullptr && hasIcon(refusal), "the refusal's box carries the warning icon");
    if (refusal) {
        CHECK_TEXT(messageText(refusal), w("IP地址 203.0.113.10 是本机的地址。"), "the refusal");
        screenshot(refusal, L"shown-refusal-warning");
        PostMessageW(refusal, WM_COMMAND, IDOK, 0);
        waitFor([&] { return !IsWindow(refusal); });
    }

    save(page, list, 1, L"20", L"101");  // printer A, listed second
    CHECK(waitFor([&] { return cell(list, 1, 2) == w("203.0.113.20 → 203.0.113.101"); }),
          "the saved row shows its plan beside the printer's address: " + u(cell(list, 1, 2)));
    CHECK(columnWidth(list, 2) >= stringWidth(list, cell(list, 1, 2)) + 12, "the marked address shows whole");
    const std::wstring marked = cell(freeList, 1, 0);
    CHECK_TEXT(marked, w("203.0.113.101（已保存）"), "the free list marks the saved address");
    CHECK(columnWidth(freeList, 0) >= stringWidth(freeList, marked) + 12,
          "the mark shows whole: column " + std::to_string(columnWidth(freeList, 0)) +
              " >= " + std::to_string(stringWidth(freeList, marked) + 12));
    save(page, list, 0, L"21", L"9");  // printer B
    CHECK(waitFor([&] { return cell(list, 0, 2) == w("203.0.113.21 → 203.0.113.9"); }), "B's plan");
    screenshot(main, L"shown-planned-rows");

    // the plan: by new address, each line whole, 取消 the default
    const std::size_t before = fake::calls().batches.size();
    click(page, IDC_BTN_BATCH_SET);
    HWND plan = waitWindow(isMessageBox);
    CHECK(plan != nullptr, "the batch shows its plan");
    if (plan) {
        const std::wstring text = messageText(plan);
        CHECK_TEXT(text,
                   w("批量设置将设置以下打印机：\n"
                     "SN00000002  02-51-56-00-00-02  203.0.113.21 -> 203.0.113.9  掩码 255.255.255.0  网关 "
                     "203.0.113.1\n"
                     "SN00000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.101  掩码 255.255.255.0  网关 "
                     "203.0.113.1\n确定发送吗？"),
                   "the plan by new address, with mask and gateway");
        HWND label = textControl(plan);
        RECT shown{};
        GetClientRect(label, &shown);
        RECT needed{0, 0, 0, 0};
        HDC dc = GetDC(label);
        const HGDIOBJ previous =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_NOPREFIX);
        SelectObject(dc, previous);
        ReleaseDC(label, dc);
        CHECK(shown.right >= needed.right && shown.bottom >= needed.bottom,
              "every line fits the box unwrapped: " + std::to_string(shown.right) +
                  " >= " + std::to_string(needed.right) + ", " + std::to_string(shown.bottom) +
                  " >= " + std::to_string(needed.bottom));
        CHECK(GetFocus() == GetDlgItem(plan, IDCANCEL) ||
                  SendMessageW(GetDlgItem(plan, IDCANCEL), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON,
              "取消 is the default");
        CHECK_TEXT(textOf(GetDlgItem(plan, IDCANCEL)), w("取消"), "the plan can be cancelled");
        screenshot(plan, L"shown-batch-plan");
        PostMessageW(plan, WM_KEYDOWN, VK_RETURN, 0);  // Enter: the default, 取消
        PostMessageW(plan, WM_COMMAND, IDCANCEL, 0);
        waitFor([&] { return !IsWindow(plan); });
    }
    Sleep(300);
    CHECK(fake::calls().batches.size() == before, "取消 sends nothing");

    click(page, IDC_BTN_BATCH_SET);
    ANSWER_MESSAGE(IDOK, "the plan accepted");
    ANSWER_MESSAGE(IDOK, "the batch's report");
    CHECK(fake::calls().batches.size() == before + 1, "确定 sends the batch");
    CHECK(waitFor([&] { return rows(freeList) == 1; }), "the free list loses what the batch gave");
    CHECK_TEXT(cell(freeList, 0, 0), L"203.0.113.130", "what is left");
    CHECK(waitFor([&] { return textOf(GetDlgItem(page, IDC_STATIC_FREE_COUNT)) == w("1 个空闲IP"); }),
          "the free count follows");
    CHECK(waitFor([&] { return cell(list, 0, 2) == L"203.0.113.9"; }),
          "the printer answers from its new address, unmarked: " + u(cell(list, 0, 2)));
}

// A double-click on a printer of the other page opens 手动输入.
void otherPage(HWND tab, HWND page) {
    CHECK(clickTab(tab, 1, page), "the other page shows");
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    fake::setScript(twoPrinters());
    click(page, IDC_BTN_SEARCH_PRINTERS_OTHER);
    CHECK(waitFor([&] { return rows(list) == 2; }), "the other page lists two printers");
    CHECK(waitFor([&] { return textOf(GetDlgItem(page, IDC_STATIC_PRINTER_COUNT)) == w("2 台打印机"); }),
          "its count");
    doubleClick(list, 1);
    const std::wstring title = w("其它网段手动输入网络参数");
    HWND dialog = waitWindow([&](HWND window) { return isDialogTitled(window, title); });
    CHECK(dialog != nullptr, "the double-click opens the manual dialog");
    if (!dialog) return;
    CHECK_TEXT(textOf(GetDlgItem(dialog, IDC_EDIT_MAC)), L"02-51-56-00-00-01", "for the row double-clicked");
    click(dialog, IDCANCEL);
    CHECK(waitFor([&] { return !IsWindow(dialog); }), "cancel closes it");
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
    if (local && other) {
        localPage(main, local);
        otherPage(tab, other);
    }
    CHECK(closeProgram(main), "closing the main dialog ends the program");
    std::printf("%d failure(s)\n", failures());
    return failures() == 0 ? 0 : 1;
}
