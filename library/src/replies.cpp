// Replies by the MAC they name: pure, so that the desktop's page core files the exported class's
// replies by the same rule as the core's assignment.
#include <algorithm>

#include "quorvex/assignment.h"

namespace quorvex {

bool replyNames(std::string_view reply, const MacAddress& mac) {
    for (std::size_t at = 0; at + MacAddress::kTextLength <= reply.size(); ++at)
        if (MacAddress::parse(reply.substr(at, MacAddress::kTextLength)) == mac) return true;
    return false;
}

namespace {

void file(std::vector<std::string>& list, std::size_t bound, std::string_view reply, std::size_t& dropped) {
    if (std::find(list.begin(), list.end(), reply) != list.end()) return;
    if (list.size() >= bound) {
        ++dropped;
        return;
    }
    list.emplace_back(reply);
}

}  // namespace

void attributeReply(AttributedReplies& into, const std::vector<MacAddress>& macs, std::string_view reply) {
    if (into.byEntry.size() < macs.size()) into.byEntry.resize(macs.size());
    bool named = false;
    for (std::size_t i = 0; i < macs.size(); ++i) {
        if (!replyNames(reply, macs[i])) continue;
        named = true;
        file(into.byEntry[i], AttributedReplies::kPerEntry, reply, into.dropped);
    }
    if (!named) file(into.other, AttributedReplies::kOther, reply, into.dropped);
}

std::string joinedReplies(const std::vector<std::string>& replies) {
    std::string text;
    for (const std::string& reply : replies)
        text += (text.empty() ? "" : " | ") + reply;
    return text;
}

}  // namespace quorvex
