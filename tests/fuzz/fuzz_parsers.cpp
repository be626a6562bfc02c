// The texts a user or a caller types: addresses, masks, MACs and hexadecimal text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "datagrams.h"
#include "quorvex/assignment.h"

using namespace quorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto address = Ipv4Address::parse(text)) {
        if (Ipv4Address::parse(address->toString()) != address) std::abort();
    }
    if (const auto mac = MacAddress::parse(text)) {
        if (MacAddress::parse(mac->toString()) != mac) std::abort();
    }
    (void)wire::octetsFromText(text);
    (void)wire::macFieldFromText(text);
    (void)wire::paramFromText(text);
    std::uint8_t bytes[8];
    if (str2Hex(text, bytes, sizeof bytes) > static_cast<int>(sizeof bytes)) std::abort();

    return 0;
}
