#include "core/ShownLists.h"

#include <algorithm>
#include <cstdio>

namespace qvx::core {

std::string plannedAddressText(std::string_view current, std::string_view planned) {
    std::string text(current);
    if (!planned.empty()) (text += kPlannedMark) += planned;
    return text;
}

RowAddress rowAddress(std::string_view cell) {
    const std::size_t mark = cell.find(kPlannedMark);
    if (mark == std::string_view::npos) return {std::string(cell), {}};
    return {std::string(cell.substr(0, mark)),
            std::string(cell.substr(mark + std::string_view(kPlannedMark).size()))};
}

namespace {

std::string counted(const char* format, int count) {
    char text[64];
    std::snprintf(text, sizeof text, format, std::max(count, 0));
    return text;
}

}  // namespace

std::string printerCountText(int count) {
    return counted(kPrinterCountFormat, count);
}

std::string freeCountText(int count) {
    return counted(kFreeCountFormat, count);
}

std::vector<std::string> freeAfterSending(const std::vector<std::string>& free,
                                          const std::vector<std::string>& sent) {
    std::vector<std::string> kept;
    for (const std::string& address : free)
        if (std::find(sent.begin(), sent.end(), address) == sent.end()) kept.push_back(address);
    return kept;
}

}  // namespace qvx::core
