#include "core/Batch.h"

#include <algorithm>
#include <cstring>

namespace qvx::core {

void clearTable(BatchTable& table) {
    std::memset(table, 0, sizeof table);
}

const char* saveRefusal(int row, int rowCount, std::string_view mac) {
    if (row < 0 || row >= rowCount || row >= BATCH_SLOTS) return kSaveNeedsRow;
    // without its MAC text a printer cannot be addressed
    if (mac.empty()) return kSaveNeedsMac;
    return nullptr;
}

void saveEntry(BatchTable& table, int row, std::string_view mac, std::string_view address) {
    if (row < 0 || row >= BATCH_SLOTS) return;
    writeBatchEntry(table[row], mac, address);
}

std::optional<std::string> savedFor(const BatchTable& table, std::string_view address, int exceptRow) {
    for (int r = 0; r < BATCH_SLOTS; ++r) {
        if (r == exceptRow) continue;
        const std::string entry = slotText(table[r], BATCH_ENTRY_SIZE);
        const std::size_t split = entry.find('\n');
        if (split != std::string::npos && entry.substr(split + 1) == address) return entry.substr(0, split);
    }
    return std::nullopt;
}

std::string freeRowText(std::string_view address, const BatchTable& table) {
    std::string text(address);
    if (!address.empty() && savedFor(table, address)) text += kSavedMark;
    return text;
}

std::string freeRowAddress(std::string_view text) {
    const std::string_view mark = kSavedMark;
    if (text.size() >= mark.size() && text.substr(text.size() - mark.size()) == mark)
        text.remove_suffix(mark.size());
    return std::string(text);
}

UserText batchMessage(const std::vector<std::string>& replies) {
    UserText message;
    // the replies in order, one per line: run together they cannot be read; an empty one
    // would be an empty line
    for (const std::string& reply : replies) {
        if (reply.empty()) continue;
        if (!message.empty()) message.push_back({"\n", false});
        message.push_back(deviceText(reply));
    }
    return message;
}

std::vector<Pairing> pairInOrder(std::size_t printerCount, std::size_t freeCount,
                                 const std::function<bool(std::size_t)>& addressable) {
    std::vector<Pairing> pairing(printerCount, Pairing::Paired);
    for (std::size_t i = 0; i < printerCount; ++i) {
        if (i >= freeCount)
            pairing[i] = Pairing::NoFreeAddress;
        else if (!addressable(i))
            pairing[i] = Pairing::NotAddressable;
    }
    return pairing;
}

bool isValidManualInput(std::string_view gateway, std::string_view ip, std::string_view mask) {
    constexpr std::string_view blank = "0.0.0.0";
    if (gateway.empty() || ip.empty() || mask.empty()) return false;
    return gateway != blank && ip != blank && mask != blank;
}

}  // namespace qvx::core
