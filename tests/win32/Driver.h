// Drives Quorvex's Win32 dialogs through their controls, as a user would click and type: the
// program runs on a UI thread of its own in the test process, and the test's thread sends and
// posts window messages to its windows, then checks what they show. Screenshots of the dialogs
// go to a folder as BMP files.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace driver {

/// UTF-8 to UTF-16 and back.
std::wstring w(const char* utf8);
std::string u(const std::wstring& text);

/// One check: prints "ok" or "FAIL" with the line; failures() counts the failed ones.
void check(bool ok, const std::string& what, int line);
void checkText(const std::wstring& actual, const std::wstring& expected, const std::string& what, int line);
int failures();
#define CHECK(cond, what) ::driver::check((cond), (what), __LINE__)
#define CHECK_TEXT(actual, expected, what) ::driver::checkText((actual), (expected), (what), __LINE__)

bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

std::wstring textOf(HWND window);
std::wstring className(HWND window);

/// Starts the program's main dialog on a thread of its own; returns the dialog once it shows
/// (its title starts with `title`), or nullptr.
HWND startProgram(const std::wstring& title);
/// Closes the main dialog; true when the program's thread then ends.
bool closeProgram(HWND main);

/// The visible top-level windows of the program's thread.
HWND findWindow(const std::function<bool(HWND)>& match);
HWND waitWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs = 10000);
bool isDialogTitled(HWND window, const std::wstring& title);
/// A message box: a dialog captioned with the program's file name.
bool isMessageBox(HWND window);
/// The longest static text of a dialog: a message box's message.
std::wstring messageText(HWND box);
/// The page of the tab control that holds a control of `id`.
HWND childDialogWith(HWND parent, int id);

/// Screenshots go to this folder (created); a window's picture as NAME.bmp.
void setScreenshotFolder(const std::wstring& folder);
const std::wstring& screenshotFolder();
void screenshot(HWND window, const wchar_t* name);

/// Waits for a message box, checks its text and its one button "确定", presses it.
void expectMessage(const std::wstring& expected, const std::string& what, int line,
                   const wchar_t* shot = nullptr);
#define EXPECT_MESSAGE(expected, what, ...) \
    ::driver::expectMessage((expected), (what), __LINE__, ##__VA_ARGS__)
/// Waits for a message box and presses `button` (IDOK or IDCANCEL); its text, empty when none
/// showed. For boxes whose text is checked in parts: a question with 确定/取消, a long report.
std::wstring answerMessage(int button, const std::string& what, int line, const wchar_t* shot = nullptr);
#define ANSWER_MESSAGE(button, what, ...) ::driver::answerMessage((button), (what), __LINE__, ##__VA_ARGS__)

/// List views.
std::wstring cell(HWND list, int item, int column);
int rows(HWND list);
int columns(HWND list);
RECT itemRect(HWND list, int item);
/// The first row whose `column` reads `text`, or -1.
int findRow(HWND list, int column, const std::wstring& text);
LPARAM centre(const RECT& r);

void click(HWND page, int id);
void doubleClick(HWND list, int item);
void leftClick(HWND window, LPARAM at);
/// Clicks tab `index` of the tab control; true once `page` shows.
bool clickTab(HWND tab, int index, HWND page);
/// Replaces an edit's text by typing: select all, then one character message per key.
void type(HWND edit, const wchar_t* keys);

/// Right-clicks a row of the other page's list and chooses 手动输入 from the context menu (with
/// the command itself if the menu's own loop takes no keys); the manual dialog, or nullptr.
/// `shot` names a screenshot of the menu.
HWND openManualDialog(HWND main, HWND page, int row, const wchar_t* shot = nullptr);
/// The manual dialog again for the selection mark's row, by its command.
HWND reopenManualDialog(HWND page);
/// Types the three addresses into the manual dialog's IP address controls (0: left blank).
void fillManualDialog(HWND dialog, DWORD address, DWORD gateway, DWORD mask);

}  // namespace driver
