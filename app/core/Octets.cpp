#include "core/Octets.h"

#include <algorithm>

#include "core/Records.h"

namespace qvx::core {

bool isOctetAllowed(std::string_view text) {
    int value = 0;
    for (const char c : text.substr(0, kOctetLength)) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value < 255;
}

std::array<std::string, 4> splitOctets(std::string_view address) {
    std::array<std::string, 4> parts;
    address = address.substr(0, kAddressLength);
    for (std::string& part : parts) {
        const std::size_t dot = address.find('.');
        part = std::string(address.substr(0, std::min(dot, static_cast<std::size_t>(kOctetLength))));
        if (dot == std::string_view::npos) break;
        address.remove_prefix(dot + 1);
    }
    return parts;
}

std::string joinOctets(const std::array<std::string, 4>& boxes) {
    std::string address;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (i > 0) address += '.';
        address += std::string_view(boxes[i]).substr(0, kOctetLength);
    }
    return address;
}

}  // namespace qvx::core
