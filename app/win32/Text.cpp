#include "win32/Text.h"

#include <vector>

namespace qvx::win32 {

namespace {

constexpr UINT kGbk = 936;

std::wstring toWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string fromWide(UINT codePage, std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace

std::wstring widen(std::string_view gbk) {
    return toWide(kGbk, gbk);
}

std::string narrow(std::wstring_view text) {
    return fromWide(kGbk, text);
}

std::wstring widenUtf8(std::string_view utf8) {
    return toWide(CP_UTF8, utf8);
}

std::string utf8(std::wstring_view text) {
    return fromWide(CP_UTF8, text);
}

std::wstring widenDevice(std::string_view text) {
    return toWide(core::deviceEncoding(text) == core::DeviceEncoding::Utf8 ? CP_UTF8 : kGbk, text);
}

std::wstring widen(const core::UserText& text) {
    std::wstring result;
    for (const core::TextPart& part : text)
        result += part.fromDevice ? widenDevice(part.text) : widen(part.text);
    return result;
}

std::string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(window, buffer.data(), length + 1);
    return narrow(std::wstring_view(buffer.data(), static_cast<std::size_t>(read > 0 ? read : 0)));
}

void setWindowText(HWND window, std::string_view gbk) {
    SetWindowTextW(window, widen(gbk).c_str());
}

}  // namespace qvx::win32
