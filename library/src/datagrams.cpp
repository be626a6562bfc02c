#include "datagrams.h"

#include <algorithm>
#include <cstring>

#include "quorvex/assignment.h"

namespace quorvex::wire {
namespace {

constexpr std::string_view kInfoTag = "ZMRQ-Infor";
constexpr std::string_view kSetTag = "ZMRQ";
constexpr std::uint8_t kSetSeparator = 0x2D;

/// Bytes [offset, offset + size) of the datagram, ending early at a zero byte or its end.
std::string cutField(std::span<const std::uint8_t> datagram, std::size_t offset, std::size_t size) {
    std::string field;
    for (std::size_t i = offset; i < datagram.size() && i < offset + size && datagram[i] != 0; ++i)
        field.push_back(static_cast<char>(datagram[i]));
    return field;
}

void putAddress(std::span<std::uint8_t> out, const Ipv4Address& address) {
    std::copy(address.octets.begin(), address.octets.end(), out.begin());
}

}  // namespace

InfoRequest encodeInfoRequest() {
    InfoRequest request{};
    std::memcpy(request.data(), kInfoTag.data(), kInfoTag.size());
    request[10] = 0x00;
    request[11] = 0x00;
    request[12] = static_cast<std::uint8_t>(kInfoRequestSize);
    return request;
}

bool isInfoRequest(std::span<const std::uint8_t> datagram) {
    const InfoRequest expected = encodeInfoRequest();
    return datagram.size() == expected.size() &&
           std::equal(expected.begin(), expected.end(), datagram.begin());
}

InfoReply decodeInfoReply(std::span<const std::uint8_t> datagram) {
    return {cutField(datagram, 0, kMacTextLength), cutField(datagram, kSerialOffset, kSerialLength)};
}

std::string encodeInfoReply(std::string_view macText, std::string_view serial,
                            std::span<const std::uint8_t> filler, std::span<const std::uint8_t> trailer) {
    std::string reply(kSerialOffset + kSerialLength, '\0');
    std::copy_n(macText.begin(), std::min(macText.size(), kMacTextLength), reply.begin());
    std::copy_n(filler.begin(), std::min<std::size_t>(filler.size(), kSerialOffset - kMacTextLength),
                reply.begin() + kMacTextLength);
    std::copy_n(serial.begin(), std::min(serial.size(), kSerialLength), reply.begin() + kSerialOffset);
    reply.append(trailer.begin(), trailer.end());
    return reply;
}

SetAddressDatagram encodeSetAddressRequest(const SetAddressRequest& request) {
    SetAddressDatagram out{};
    std::memcpy(out.data(), kSetTag.data(), kSetTag.size());
    out[4] = kSetSeparator;
    std::copy(request.mac.begin(), request.mac.end(), out.begin() + 5);
    std::copy(request.address.begin(), request.address.end(), out.begin() + 11);
    putAddress(std::span(out).subspan(15, 4), request.mask);
    putAddress(std::span(out).subspan(19, 4), request.gateway);
    out[23] = 0x00;
    out[24] = static_cast<std::uint8_t>(kSetAddressRequestSize);
    return out;
}

std::optional<SetAddressRequest> decodeSetAddressRequest(std::span<const std::uint8_t> datagram) {
    if (datagram.size() != kSetAddressRequestSize) return std::nullopt;
    if (!std::equal(kSetTag.begin(), kSetTag.end(), datagram.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return std::nullopt;
    if (datagram[4] != kSetSeparator || datagram[23] != 0x00 || datagram[24] != kSetAddressRequestSize)
        return std::nullopt;
    SetAddressRequest request;
    std::copy_n(datagram.begin() + 5, 6, request.mac.begin());
    std::copy_n(datagram.begin() + 11, 4, request.address.begin());
    std::copy_n(datagram.begin() + 15, 4, request.mask.octets.begin());
    std::copy_n(datagram.begin() + 19, 4, request.gateway.octets.begin());
    return request;
}

std::string decodeReplyText(std::span<const std::uint8_t> datagram) {
    return cutField(datagram, 0, datagram.size());
}

std::string_view answerKey(std::string_view text) {
    return text.substr(0, kMacTextLength);
}

std::array<std::uint8_t, 6> macFieldFromText(std::string_view macText) {
    std::string digits;
    std::copy_if(macText.begin(), macText.end(), std::back_inserter(digits), [](char c) { return c != '-'; });
    std::array<std::uint8_t, 6> field{};
    str2Hex(digits, field.data(), field.size());  // bytes it does not produce stay 0
    return field;
}

std::array<std::uint8_t, 4> octetsFromText(std::string_view addressText) {
    std::array<std::uint8_t, 4> octets{};
    for (std::size_t part = 0; part < octets.size() && !addressText.empty(); ++part) {
        const std::size_t dot = addressText.find('.');
        const std::string_view text = addressText.substr(0, dot);
        // Leading decimal digits with an optional sign, as atoi reads them; accumulating modulo
        // 256 gives the value's low eight bits without overflowing on long digit runs.
        std::size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        unsigned value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFu;
        octets[part] = static_cast<std::uint8_t>(negative ? (0x100u - value) & 0xFFu : value);
        if (dot == std::string_view::npos) break;
        addressText.remove_prefix(dot + 1);
    }
    return octets;
}

Ipv4Address paramFromText(std::string_view text) {
    return Ipv4Address::parse(text).value_or(kLimitedBroadcast);
}

}  // namespace quorvex::wire
