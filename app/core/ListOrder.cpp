#include "core/ListOrder.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>

#include "core/Records.h"

namespace qvx::core {

namespace {

/// The number of a dotted-decimal IPv4 address: four parts of one to three digits, each at
/// most 255; nothing else.
std::optional<std::uint32_t> addressNumber(const std::string& text) {
    std::uint32_t number = 0;
    int parts = 0;
    std::size_t at = 0;
    while (parts < 4) {
        std::size_t digits = 0;
        unsigned part = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            part = part * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || part > 255) return std::nullopt;
        number = (number << 8) | part;
        ++parts;
        if (parts < 4) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
    }
    if (at != text.size()) return std::nullopt;
    return number;
}

// The address a cell starts with: its digits and dots up to the first other character, so that
// a marked cell ("203.0.113.7（已保存）", "203.0.113.21 → 203.0.113.3") sorts by the address it
// starts with; the rest must be no digit or dot run-on ("203.0.113.7x" is no address).
std::optional<std::uint32_t> leadingAddressNumber(const std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
        ++end;
    if (end < text.size() && text[end] != ' ' && static_cast<unsigned char>(text[end]) < 0x80)
        return std::nullopt;
    return addressNumber(text.substr(0, end));
}

char folded(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool textBefore(const std::string& a, const std::string& b) {
    const auto foldedLess = [](char x, char y) {
        return static_cast<unsigned char>(folded(x)) < static_cast<unsigned char>(folded(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), foldedLess)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), foldedLess)) return false;
    return a < b;  // same but for case: a fixed order all the same
}

}  // namespace

ColumnOrder printerColumnOrder(int column) {
    return column == kAddressColumn ? ColumnOrder::Address : ColumnOrder::Text;
}

bool sortsBefore(ColumnOrder order, const std::string& a, const std::string& b) {
    if (order == ColumnOrder::Address) {
        const std::optional<std::uint32_t> x = leadingAddressNumber(a), y = leadingAddressNumber(b);
        if (x && y) return *x < *y;
        if (x != y) return x.has_value();  // addresses before the texts that are none
    }
    return textBefore(a, b);
}

ListSort nextSort(ListSort current, int column) {
    if (current.column == column) return {column, !current.descending};
    return {column, false};
}

std::vector<int> sortedPositions(const std::vector<std::string>& texts, ColumnOrder order, bool descending) {
    std::vector<int> rows(texts.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const auto& x = texts[static_cast<std::size_t>(a)];
        const auto& y = texts[static_cast<std::size_t>(b)];
        return descending ? sortsBefore(order, y, x) : sortsBefore(order, x, y);
    });
    std::vector<int> positions(texts.size());
    for (std::size_t at = 0; at < rows.size(); ++at)
        positions[static_cast<std::size_t>(rows[at])] = static_cast<int>(at);
    return positions;
}

std::vector<std::string> sortedByAddress(std::vector<std::string> addresses) {
    std::stable_sort(addresses.begin(), addresses.end(), [](const std::string& a, const std::string& b) {
        return sortsBefore(ColumnOrder::Address, a, b);
    });
    return addresses;
}

int rowAfterSort(int row, const std::vector<int>& positions) {
    if (row < 0 || static_cast<std::size_t>(row) >= positions.size()) return row;
    return positions[static_cast<std::size_t>(row)];
}

}  // namespace qvx::core
