#include "targets.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

#include "output.h"

namespace quorvex::cli {

namespace {

std::string_view trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(trim(line.substr(0, comma)));
        if (comma == std::string_view::npos) return fields;
        line.remove_prefix(comma + 1);
    }
}

bool isHeader(std::string_view firstField) {
    return firstField.size() == 3 && std::tolower(static_cast<unsigned char>(firstField[0])) == 'm' &&
           std::tolower(static_cast<unsigned char>(firstField[1])) == 'a' &&
           std::tolower(static_cast<unsigned char>(firstField[2])) == 'c';
}

std::string inQuotes(std::string_view text) {
    return "\"" + printable(text) + "\"";
}

// One line's fields to a target, or the first problem found.
std::optional<std::string> parseLine(const std::vector<std::string_view>& fields, Target& target) {
    if (fields.size() < 2 || fields.size() > 4)
        return "expected mac,ip[,mask,gateway], found " + std::to_string(fields.size()) + " field" +
               (fields.size() == 1 ? "" : "s");
    const std::optional<MacAddress> mac = MacAddress::parse(fields[0]);
    if (!mac) return "bad MAC address " + inQuotes(fields[0]);
    target.mac = *mac;
    const std::optional<Ipv4Address> address = Ipv4Address::parse(fields[1]);
    if (!address) return "bad address " + inQuotes(fields[1]);
    target.address = *address;
    if (fields.size() > 2 && !fields[2].empty()) {
        target.mask = Ipv4Address::parse(fields[2]);
        if (!target.mask || !isNetmask(*target.mask)) return "bad subnet mask " + inQuotes(fields[2]);
    }
    if (fields.size() > 3 && !fields[3].empty()) {
        target.gateway = Ipv4Address::parse(fields[3]);
        if (!target.gateway) return "bad gateway " + inQuotes(fields[3]);
    }
    if (target.mask) return targetProblem(target.address, *target.mask);
    return std::nullopt;
}

}  // namespace

std::string linePrefix(int line) {
    return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

bool isNetmask(Ipv4Address mask) {
    const std::uint32_t bits = mask.toHostOrder();
    const std::uint32_t hostBits = ~bits;
    // Contiguous ones: the host part plus one is a power of two.
    if ((hostBits & (hostBits + 1)) != 0) return false;
    return bits != 0 && hostBits >= 3;
}

std::optional<std::string> targetProblem(Ipv4Address target, Ipv4Address mask) {
    const std::uint8_t first = target.octets[0];
    if (first == 0 || first == 127 || first >= 224) return target.toString() + " is not a host address";
    const std::uint32_t hostBits = ~mask.toHostOrder();
    const std::uint32_t host = target.toHostOrder() & hostBits;
    if (host == 0) return target.toString() + " is the network address of its subnet";
    if (host == hostBits) return target.toString() + " is the broadcast address of its subnet";
    return std::nullopt;
}

BatchFile readBatchFile(std::istream& in) {
    BatchFile file;
    std::map<MacAddress, int> macLines;
    std::map<Ipv4Address, int> addressLines;
    bool first = true;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view text = trim(line);
        if (text.empty() || text.front() == '#') continue;
        const std::vector<std::string_view> fields = splitFields(text);
        const bool header = first && isHeader(fields[0]);
        first = false;
        if (header) continue;

        Target target;
        target.line = number;
        if (const std::optional<std::string> problem = parseLine(fields, target)) {
            file.errors.push_back({number, *problem});
            continue;
        }
        const auto [mac, macIsNew] = macLines.emplace(target.mac, number);
        if (!macIsNew) {
            file.errors.push_back(
                {number, "MAC " + target.mac.toString() + " repeats line " + std::to_string(mac->second)});
            continue;
        }
        const auto [address, addressIsNew] = addressLines.emplace(target.address, number);
        if (!addressIsNew) {
            file.errors.push_back({number, "address " + target.address.toString() + " repeats line " +
                                               std::to_string(address->second)});
            continue;
        }
        file.targets.push_back(target);
    }
    return file;
}

}  // namespace quorvex::cli
