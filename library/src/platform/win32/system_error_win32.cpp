// Windows error numbers (Windows Sockets and IP Helper alike) as error codes: worded by the
// system's message table, and compared with the portable conditions the callers test for.
#include <windows.h>
#include <winsock2.h>  // before windows.h, which would bring the old Windows Sockets

#include <string>

#include "platform/native.h"

namespace quorvex::platform {
namespace {

class WindowsCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "windows"; }

    std::string message(int number) const override {
        char text[512] = {};
        const DWORD length = FormatMessageA(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(number),
            MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
        std::string out(text, length);
        while (!out.empty() &&
               (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
            out.pop_back();
        if (out.empty()) out = "system error " + std::to_string(number);
        return out;
    }

    std::error_condition default_error_condition(int number) const noexcept override {
        switch (number) {
            case WSAEADDRINUSE:
                return std::errc::address_in_use;
            case WSAEADDRNOTAVAIL:
                return std::errc::address_not_available;
            case WSAEACCES:
            case ERROR_ACCESS_DENIED:
                return std::errc::permission_denied;
            case WSAEMSGSIZE:
                return std::errc::message_size;
            case WSAETIMEDOUT:
                return std::errc::timed_out;
            case WSAEWOULDBLOCK:
                return std::errc::operation_would_block;
            case WSAENETUNREACH:
                return std::errc::network_unreachable;
            case WSAEMFILE:
                return std::errc::too_many_files_open;
            case ERROR_NOT_SUPPORTED:
                return std::errc::not_supported;
            default:
                return {number, *this};
        }
    }
};

}  // namespace

std::error_code systemErrorCode(int number) {
    static const WindowsCategory category;
    return {number, category};
}

}  // namespace quorvex::platform
