// Texts at the Win32 edge. The program's texts and the device texts stay 8-bit GBK (code page 936)
// inside; windows get them through the wide-character functions, converted from 936, so they
// read right on a Windows of any display language.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/Records.h"
#include "core/Texts.h"

namespace qvx::win32 {

/// GBK (code page 936) to UTF-16.
std::wstring widen(std::string_view gbk);
/// UTF-16 to GBK; characters GBK lacks become "?".
std::string narrow(std::wstring_view text);
/// UTF-8 to UTF-16 and back, for files and the tests' texts.
std::wstring widenUtf8(std::string_view utf8);
std::string utf8(std::wstring_view text);
/// A device text, decoded as the core's rule says (UTF-8 when valid, else GBK).
std::wstring widenDevice(std::string_view text);
/// A message of the core, each part decoded by where it came from.
std::wstring widen(const core::UserText& text);

/// A window's text, in GBK.
std::string windowText(HWND window);
void setWindowText(HWND window, std::string_view gbk);

}  // namespace qvx::win32
