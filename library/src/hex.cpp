#include <string_view>

#include "quorvex/assignment.h"

namespace quorvex {

int hexChar(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return 16;
}

int str2Hex(std::string_view text, std::uint8_t* bytes, std::size_t capacity) {
    const auto isGap = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < text.size() && written < capacity) {
        const char c = text[i];
        if (isGap(c)) {
            ++i;
            continue;
        }
        const int high = hexChar(c);
        int value;
        if (i + 1 == text.size() || text[i + 1] == ' ') {
            if (high > 15) return -1;
            value = high;
        } else {
            const int low = hexChar(text[i + 1]);
            if (high > 15 || low > 15) return -1;
            value = high * 16 + low;
        }
        bytes[written++] = static_cast<std::uint8_t>(value);
        i += 2;
    }
    return static_cast<int>(written);
}

}  // namespace quorvex
