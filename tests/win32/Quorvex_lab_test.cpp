// Quorvex's Win32 dialogs over the real QuorvexDLL.dll in the network lab, driven through their
// controls (see Driver.h) and checked against the lab's printers: what they answer, what their
// logs say they received, and where they moved. Runs under wine inside the lab's PC namespace
// (tools/wine/wine-lab.sh, tests/win32/run-gui-test.sh); the lab: 3 local printers, 1 of the
// foreign segment, 1 ARP-only host. Screenshots go to the folder given as the first argument.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Driver.h"
#include "lab_state.h"
#include "res/resource.h"

using namespace driver;
namespace lab = quorvex::lab;

namespace {

std::wstring w(const std::string& utf8) {
    return driver::w(utf8.c_str());
}

std::string moveLine(const lab::Printer& p, const std::string& to, const std::string& mask,
                     const std::string& gateway) {
    return "moved " + p.address + "/" + std::to_string(p.prefix) + " -> " + to + "/24 mask " + mask +
           " gateway " + gateway;
}

/// How many lines each printer's log holds now.
std::map<std::string, std::size_t> logSizes() {
    std::map<std::string, std::size_t> sizes;
    for (const lab::Printer& p : lab::current().printers)
        sizes[p.name] = lab::logLines(p).size();
    return sizes;
}

/// Clicks a search button and returns when the search has ended: once the printers have
/// received its request, the page's thread is inside the search, and a message sent to the page
/// returns only after it.
void search(HWND page, int button) {
    const auto sizes = logSizes();
    click(page, button);
    CHECK(waitFor([&] { return logSizes() != sizes; }), "the search's request reaches the printers");
    SendMessageW(page, WM_NULL, 0, 0);
}

/// Every printer of the lab is listed once, with its serial and `address` (its own, unless given).
void checkListed(HWND list, const std::map<std::string, std::string>& moved, const std::string& what) {
    const std::vector<lab::Printer>& printers = lab::current().printers;
    const bool all = waitFor([&] { return rows(list) == static_cast<int>(printers.size()); });
    CHECK(all, what + ": one row per printer of the lab: " + std::to_string(rows(list)));
    for (const lab::Printer& p : printers) {
        const int row = findRow(list, 1, w(p.mac));
        const auto found = moved.find(p.name);
        const std::string address = found == moved.end() ? p.address : found->second;
        CHECK(row >= 0 && cell(list, row, 0) == w(p.serial) && cell(list, row, 2) == w(address),
              what + ": " + p.name + " " + p.mac + " " + p.serial + " at " + address);
    }
}

// The local page's free-address search and one-key, which wine's SendARP cannot serve.
void scansThatCannotAsk(HWND main, HWND page) {
    const lab::State& state = lab::current();
    HWND freeList = GetDlgItem(page, IDC_LIST_FREE);
    // free-address search behind the popup: wine's SendARP cannot ask, so the scan fails with the
    // message that names the ARP query, and the free list gets its column and no rows
    const auto sizes = logSizes();
    click(page, IDC_BTN_SEARCH_FREE);
    EXPECT_MESSAGE(w("无法进行ARP查询，无法搜索空闲IP。"), "a scan that cannot ask is a message",
                   L"lab-message-free-failed");
    CHECK(columns(freeList) == 1 && rows(freeList) == 0, "the free list: its column, no rows");
    CHECK(IsWindowEnabled(main), "the main dialog takes input again");

    // one-key: its scan fails first, so nothing is sent and nobody moves
    click(page, IDC_BTN_ONE_KEY);
    EXPECT_MESSAGE(w("无法进行ARP查询，无法搜索空闲IP。"), "one-key says why it stopped",
                   L"lab-message-one-key-failed");
    Sleep(500);
    CHECK(logSizes() == sizes, "no printer received anything from the scan or one-key");
    for (const lab::Printer& p : state.printers)
        CHECK(lab::moveLines(p, 0).size() == (p.name == "p2" ? 1u : 0u), p.name + ": no move from one-key");
}

void localPage(HWND main, HWND page) {
    const lab::State& state = lab::current();
    const std::string mask = state.value("LAB_PC_MASK"), gateway = state.value("LAB_GATEWAY");
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    HWND octets[] = {GetDlgItem(page, IDC_EDIT_OCTET1), GetDlgItem(page, IDC_EDIT_OCTET2),
                     GetDlgItem(page, IDC_EDIT_OCTET3), GetDlgItem(page, IDC_EDIT_OCTET4)};

    // search
    search(page, IDC_BTN_SEARCH_PRINTERS);
    checkListed(list, {}, "search");

    // double-click p2, type its new host number, save
    const lab::Printer& p2 = lab::printerNamed("p2");
    const int row = findRow(list, 1, w(p2.mac));
    if (row < 0) return;
    doubleClick(list, row);
    const std::string host = p2.address.substr(p2.address.rfind('.') + 1);
    CHECK(waitFor([&] { return textOf(octets[3]) == w(host); }),
          "double-click fills the boxes with p2's address");
    CHECK_TEXT(textOf(octets[0]) + L"." + textOf(octets[1]) + L"." + textOf(octets[2]),
               w(p2.address.substr(0, p2.address.rfind('.'))), "the first three boxes");
    type(octets[3], L"77");
    CHECK(waitFor([&] { return textOf(octets[3]) == L"77"; }), "host number typed");
    click(page, IDC_BTN_SAVE);
    const std::string target = "203.0.113.77";
    CHECK(waitFor([&] { return cell(list, row, 2) == w(p2.address + " → " + target); }),
          "save shows the new address beside p2's own, marked as planned");
    CHECK(lab::moveLines(p2, 0).empty(), "save alone sends nothing");

    // batch: wine's SendARP cannot ask whether the address is held, so the page asks whether to
    // send unchecked (确定); p2 moves, with the PC's mask and gateway, replies, and nobody else moves
    click(page, IDC_BTN_BATCH_SET);
    const std::wstring plan =
        ANSWER_MESSAGE(IDOK, "the batch shows its plan first", L"lab-message-batch-plan");
    CHECK(plan.find(w(p2.mac + "  " + p2.address + " -> " + target)) != std::wstring::npos &&
              plan.find(w("确定发送吗？")) != std::wstring::npos,
          "the plan names p2's move and asks: " + u(plan));
    const std::wstring question =
        ANSWER_MESSAGE(IDOK, "the batch asks to send unchecked", L"lab-message-unchecked");
    CHECK(question.find(w("本机无法发送ARP查询")) != std::wstring::npos &&
              question.find(w(target)) != std::wstring::npos,
          "the question names why and the address: " + u(question));
    const std::wstring report = ANSWER_MESSAGE(IDOK, "the batch's outcome", L"lab-message-batch");
    CHECK(report.find(w(target + "  已回复，未确认（未检查是否已被占用")) != std::wstring::npos &&
              report.find(w(p2.mac + " ADDRESS SET " + target)) != std::wstring::npos,
          "p2's outcome line and its reply: " + u(report));
    CHECK(lab::moveLines(p2, 1) == std::vector<std::string>{moveLine(p2, target, mask, gateway)},
          "p2 moved once, to " + target + " with the adapter's mask and gateway");
    for (const lab::Printer& p : state.printers)
        if (p.name != "p2") CHECK(lab::moveLines(p, 0).empty(), p.name + " stays where it was");

    // the page searched again: p2 at its new address
    checkListed(list, {{"p2", target}}, "search after the batch");
    screenshot(main, L"lab-main-local-page");

    scansThatCannotAsk(main, page);
}

void otherPage(HWND main, HWND tab, HWND page) {
    CHECK(clickTab(tab, 1, page), "clicking tab 1 shows the other page");
    HWND list = GetDlgItem(page, IDC_LIST_PRINTERS);
    const std::map<std::string, std::string> moved = {{"p2", "203.0.113.77"}};
    search(page, IDC_BTN_SEARCH_PRINTERS_OTHER);
    checkListed(list, moved, "search on the other page");

    // f1, of the foreign segment, gets an address, gateway and mask typed by hand
    const lab::Printer& f1 = lab::printerNamed("f1");
    const int row = findRow(list, 1, w(f1.mac));
    if (row < 0) return;
    HWND dialog = openManualDialog(main, page, row, L"lab-context-menu");
    if (!dialog) return;
    CHECK_TEXT(textOf(GetDlgItem(dialog, IDC_EDIT_MAC)), w(f1.mac), "the dialog names f1's MAC");
    fillManualDialog(dialog, MAKEIPADDRESS(198, 51, 100, 60), MAKEIPADDRESS(198, 51, 100, 1),
                     MAKEIPADDRESS(255, 255, 255, 0));
    screenshot(dialog, L"lab-manual-dialog");
    click(dialog, IDOK);
    ANSWER_MESSAGE(IDOK, "manual input asks to send unchecked");
    const std::wstring outcome = ANSWER_MESSAGE(IDOK, "manual input's outcome", L"lab-message-manual");
    CHECK(outcome.find(w(f1.address + " -> 198.51.100.60  已回复，未确认")) != std::wstring::npos,
          "f1's outcome line: " + u(outcome));
    CHECK(lab::moveLines(f1, 1) ==
              std::vector<std::string>{moveLine(f1, "198.51.100.60", "255.255.255.0", "198.51.100.1")},
          "f1 moved once, with the typed gateway and mask");
    search(page, IDC_BTN_SEARCH_PRINTERS_OTHER);
    std::map<std::string, std::string> after = moved;
    after["f1"] = "198.51.100.60";
    checkListed(list, after, "search after the manual input");

    // a blank gateway is refused: nothing is sent, the row stays
    const auto sizes = logSizes();
    const int again = findRow(list, 1, w(f1.mac));
    if (again < 0) return;
    leftClick(list, centre(itemRect(list, again)));
    waitFor([&] { return SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0) == again; });
    dialog = reopenManualDialog(page);
    if (!dialog) return;
    fillManualDialog(dialog, MAKEIPADDRESS(198, 51, 100, 61), 0, MAKEIPADDRESS(255, 255, 255, 0));
    click(dialog, IDOK);
    EXPECT_MESSAGE(w("输入参数不合法：网关未填写。"), "a blank gateway is refused",
                   L"lab-message-manual-refused");
    CHECK(IsWindowVisible(dialog), "the dialog stays with what was typed");
    click(dialog, IDCANCEL);
    Sleep(1000);  // what a printer receives is in its log within this
    CHECK(logSizes() == sizes, "no printer received anything after the refusal");
    CHECK_TEXT(cell(list, again, 2), L"198.51.100.60", "f1's row is unchanged");
    CHECK(lab::moveLines(f1, 0).size() == 1, "f1 did not move again");
    screenshot(main, L"lab-main-other-page");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    setScreenshotFolder(argc > 1 ? argv[1] : L".");
    // The lab names its files by Linux paths; rooted on drive Z:, which wine maps to /, they open.
    SetCurrentDirectoryW(L"Z:\\");
    const lab::State& state = lab::current();
    std::printf("lab %s: %zu printers\n", state.folder.c_str(), state.printers.size());
    HWND main = startProgram(L"Quorvex 2022-01-13");
    CHECK(main != nullptr, "the main dialog shows");
    if (!main) return 1;
    std::printf("title: %s\n", u(textOf(main)).c_str());
    HWND tab = GetDlgItem(main, IDC_TAB_PAGES);
    HWND local = childDialogWith(tab, IDC_BTN_SEARCH_PRINTERS);
    HWND other = childDialogWith(tab, IDC_BTN_SEARCH_PRINTERS_OTHER);
    CHECK(local && other, "both pages are children of the tab control");
    if (local && other) {
        localPage(main, local);
        otherPage(main, tab, other);
    }
    CHECK(closeProgram(main), "closing the main dialog ends the program");
    std::printf("%d failure(s)\n", failures());
    return failures() == 0 ? 0 : 1;
}
