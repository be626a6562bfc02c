#include "core/Texts.h"

#include "QuorvexDLL.h"
#include "quorvex/shown_text.h"

namespace qvx::core {

UserText programText(std::string_view text) {
    return {TextPart{std::string(text), false}};
}

TextPart deviceText(std::string_view bytes) {
    return {quorvex::shownDeviceText(bytes), true};
}

bool isEmpty(const UserText& text) {
    for (const TextPart& part : text)
        if (!part.text.empty()) return false;
    return true;
}

void append(UserText& text, const UserText& more) {
    text.insert(text.end(), more.begin(), more.end());
}

std::string describeResult(int result) {
    switch (result) {
        case QUORVEX_ERR_STARTUP:
            return "网络服务无法启动";
        case QUORVEX_ERR_SOCKET:
            return "无法创建UDP套接字";
        case QUORVEX_ERR_BROADCAST:
            return "无法在套接字上启用广播";
        case QUORVEX_ERR_BIND:
            return "无法绑定本地端口，可能另一个搜索正在进行";
        case QUORVEX_ERR_SEND:
            return "请求无法发送";
        case QUORVEX_ERR_HOST_ADDRESS:
            return "本机没有可用的IPv4地址";
        default:
            return "未知错误（" + std::to_string(result) + "）";
    }
}

std::string failureMessage(std::string_view command, int result) {
    return std::string(command) + "失败：" + describeResult(result) + "。";
}

std::string scanFailureMessage(std::string_view command, int result, bool lackedArp,
                               quorvex::ScanBreak broken) {
    if (lackedArp) return kScanLacksArp;
    // A scan that broke off lists nothing: the message says why, not just the step's code.
    const char* why = nullptr;
    switch (broken) {
        case quorvex::ScanBreak::AdapterDown:
            why = "搜索期间网卡断开，未列出任何地址";
            break;
        case quorvex::ScanBreak::AddressLost:
            why = "搜索期间网卡失去了本机IP地址，未列出任何地址";
            break;
        case quorvex::ScanBreak::ProbesNotStarted:
            why = "无法启动全部探测线程（线程数受限？），未列出任何地址";
            break;
        case quorvex::ScanBreak::ProbesNotSent:
            why = "ARP查询无法发送，未列出任何地址";
            break;
        case quorvex::ScanBreak::None:
            return failureMessage(command, result);
    }
    return std::string(command) + "失败：" + why + "。";
}

}  // namespace qvx::core
