#include "printer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "datagrams.h"

namespace quorvex::sim {
namespace {

/// Bytes 17..28 of an information reply: the host ignores them; a zero byte among them checks
/// that it still finds the serial number at its own offset.
constexpr std::array<std::uint8_t, 12> kFiller{0x00, 'F',  'W',  '1',  '.',  '0',
                                               '4',  0x00, 0x01, 0x00, 0x00, 0x00};
/// What follows the serial number; real devices send status bytes there.
constexpr std::array<std::uint8_t, 9> kTrailer{0x00, 'R', 'E', 'A', 'D', 'Y', 0x00, 0x00, 0x2A};
/// A truncated answer stops inside the filler, before the serial number.
constexpr std::size_t kTruncatedSize = 24;
/// An oversize answer exceeds the host's 1024-byte buffer.
constexpr std::size_t kOversizeSize = wire::kMaxAnswerSize + 76;

std::optional<Fault> parseFault(std::string_view text, std::chrono::milliseconds& lateBy) {
    if (text.starts_with("late:")) {
        int ms = 0;
        const std::string_view digits = text.substr(5);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
        if (ec != std::errc() || end != digits.data() + digits.size() || ms < 0 || ms > 60000)
            return std::nullopt;
        lateBy = std::chrono::milliseconds(ms);
        return Fault::Late;
    }
    static constexpr std::pair<std::string_view, Fault> kNames[] = {
        {"normal", Fault::Normal},       {"silent", Fault::Silent},       {"late", Fault::Late},
        {"twice", Fault::Twice},         {"zero", Fault::Zero},           {"oversize", Fault::Oversize},
        {"truncated", Fault::Truncated}, {"broadcast", Fault::Broadcast},
    };
    for (const auto& [name, fault] : kNames)
        if (text == name) return fault;
    return std::nullopt;
}

std::optional<std::pair<Ipv4Address, int>> parseAddressWithPrefix(std::string_view text) {
    const std::size_t slash = text.find('/');
    const std::optional<Ipv4Address> address = Ipv4Address::parse(text.substr(0, slash));
    if (!address) return std::nullopt;
    int prefix = 24;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        if (ec != std::errc() || end != digits.data() + digits.size() || prefix < 0 || prefix > 32)
            return std::nullopt;
    }
    return std::pair{*address, prefix};
}

/// The answer bytes as the fault mode shapes them, once per copy (twice for Twice).
void shapeAnswers(const PrinterConfig& printer, std::vector<std::uint8_t> bytes, Response& response) {
    Response::Answer answer;
    switch (printer.fault) {
        case Fault::Silent:
            return;
        case Fault::Zero:
            bytes.clear();
            break;
        case Fault::Oversize:
            bytes.resize(kOversizeSize, '#');
            break;
        case Fault::Truncated:
            bytes.resize(std::min(bytes.size(), kTruncatedSize));
            break;
        case Fault::Late:
            answer.delay = printer.lateBy;
            break;
        case Fault::Broadcast:
            answer.broadcast = true;
            break;
        case Fault::Normal:
        case Fault::Twice:
            break;
    }
    answer.bytes = std::move(bytes);
    if (printer.fault == Fault::Twice) response.answers.push_back(answer);
    response.answers.push_back(std::move(answer));
}

}  // namespace

std::optional<PrinterConfig> parsePrinterConfig(std::string_view text, std::string& error) {
    PrinterConfig config;
    bool haveAddress = false;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            error = "expected key=value, got '" + std::string(item) + "'";
            return std::nullopt;
        }
        const std::string_view key = item.substr(0, equals);
        const std::string_view value = item.substr(equals + 1);
        if (key == "name") {
            config.name = value;
        } else if (key == "mac") {
            config.mac = value;
        } else if (key == "serial") {
            config.serial = value;
        } else if (key == "address") {
            const auto parsed = parseAddressWithPrefix(value);
            if (!parsed) {
                error = "not an address A.B.C.D[/P]: '" + std::string(value) + "'";
                return std::nullopt;
            }
            config.address = parsed->first;
            config.prefix = parsed->second;
            haveAddress = true;
        } else if (key == "fault") {
            const std::optional<Fault> fault = parseFault(value, config.lateBy);
            if (!fault) {
                error = "unknown fault mode '" + std::string(value) + "'";
                return std::nullopt;
            }
            config.fault = *fault;
        } else {
            error = "unknown key '" + std::string(key) + "'";
            return std::nullopt;
        }
    }
    if (config.name.empty() || !haveAddress) {
        error = "a printer needs name= and address=";
        return std::nullopt;
    }
    if (config.mac.size() != wire::kMacTextLength || !MacAddress::parse(config.mac)) {
        error = "mac= wants a 17-character MAC text like 02-51-56-00-00-01, got '" + config.mac + "'";
        return std::nullopt;
    }
    if (config.serial.empty() || config.serial.size() > wire::kSerialLength) {
        error = "serial= wants 1 to 10 characters, got '" + config.serial + "'";
        return std::nullopt;
    }
    return config;
}

Response respond(const PrinterConfig& printer, std::span<const std::uint8_t> datagram) {
    Response response;
    if (wire::isInfoRequest(datagram)) {
        const std::string reply = wire::encodeInfoReply(printer.mac, printer.serial, kFiller, kTrailer);
        shapeAnswers(printer, std::vector<std::uint8_t>(reply.begin(), reply.end()), response);
        return response;
    }
    const std::optional<wire::SetAddressRequest> request = wire::decodeSetAddressRequest(datagram);
    if (!request) return response;  // short, wrong tag or garbage: not for a printer
    const std::optional<MacAddress> own = MacAddress::parse(printer.mac);
    if (!own || own->bytes != request->mac) return response;  // another printer's request

    const Ipv4Address target{request->address};
    const std::string text = printer.mac + " ADDRESS SET " + target.toString();
    shapeAnswers(printer, std::vector<std::uint8_t>(text.begin(), text.end()), response);
    if (printer.fault != Fault::Silent && isLabAddress(target))
        response.move = Response::Move{target, prefixLength(request->mask), request->mask, request->gateway};
    return response;
}

bool isLabAddress(Ipv4Address address) {
    const auto& o = address.octets;
    const bool labNet =
        (o[0] == 203 && o[1] == 0 && o[2] == 113) || (o[0] == 198 && o[1] == 51 && o[2] == 100);
    if (labNet) return o[3] != 0 && o[3] != 255;
    // The lab's networks wider than a /24 lie in 198.18.0.0/15, whose inner .0 and .255 are hosts.
    const std::uint32_t value = address.toHostOrder();
    return (value & 0xFFFE0000u) == 0xC6120000u && value != 0xC6120000u && value != 0xC613FFFFu;
}

int prefixLength(Ipv4Address mask) {
    const std::uint32_t bits = mask.toHostOrder();
    int length = 0;
    while (length < 32 && (bits & (0x80000000u >> length)))
        ++length;
    return length;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

}  // namespace quorvex::sim
