#include "targets.h"

// Only the reader's quoting is used, not its file reader: no reading thread.
#define CSV_IO_NO_THREAD
#include <libfccp/csv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

#include "output.h"
#include "quorvex/address_rules.h"

namespace quorvex::cli {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kMacForm = " (six hexadecimal pairs joined by - or :)";

std::string_view trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

/// Where a header puts each column; the order of mac,ip,mask,gateway when there is none.
struct Columns {
    bool bySerial = false;  ///< rows in the usual order, but with the serial number first
    std::optional<std::size_t> mac = 0, serial, ip = 1, mask = 2, gateway = 3;
    std::size_t count = 0;  ///< the header's fields; 0: rows of 2 to 4 fields in the usual order
};

/// The columns a header names: mac or serial (or both, each row filling one), ip, and mask and
/// gateway if wanted, each once, in any order. A first field "mac" alone makes a header too
/// (the columns in their usual order).
std::optional<Columns> headerColumns(const std::vector<std::string_view>& fields) {
    if (fields.empty()) return std::nullopt;
    Columns named{false, {}, {}, {}, {}, {}, fields.size()};
    bool valid = true;
    for (std::size_t i = 0; i < fields.size() && valid; ++i) {
        const std::string name = lowerCase(fields[i]);
        std::optional<std::size_t>* slot = name == "mac"       ? &named.mac
                                           : name == "serial"  ? &named.serial
                                           : name == "ip"      ? &named.ip
                                           : name == "mask"    ? &named.mask
                                           : name == "gateway" ? &named.gateway
                                                               : nullptr;
        valid = slot && !*slot;
        if (valid) *slot = i;
    }
    if (valid && named.ip && (named.mac || named.serial)) {
        // The usual order: rows of 2 to 4 fields, whatever the header's length.
        const bool usual = named.ip == 1u && named.mask.value_or(2) == 2u && named.gateway.value_or(3) == 3u;
        if (usual && !named.serial && named.mac == 0u) return Columns{};
        if (usual && !named.mac && named.serial == 0u) return Columns{true, 0, {}, 1, 2, 3, 0};
        return named;
    }
    if (lowerCase(fields[0]) == "mac") return Columns{};
    return std::nullopt;
}

/// The row's fields in the order parseTarget reads them, and whether the first is a serial; a
/// row that fills both mac and serial leaves its serial in `alsoSerial`.
std::optional<std::string> orderedFields(const Columns& columns, const std::vector<std::string_view>& row,
                                         std::vector<std::string_view>& ordered, bool& bySerial,
                                         std::string_view& alsoSerial) {
    bySerial = columns.bySerial;
    alsoSerial = {};
    if (columns.count == 0) {
        ordered = row;
        return std::nullopt;
    }
    if (row.size() > columns.count)
        return "expected " + std::to_string(columns.count) + " fields as the header names them, found " +
               std::to_string(row.size());
    const auto field = [&](std::optional<std::size_t> at) {
        return at && *at < row.size() ? row[*at] : std::string_view();
    };
    const std::string_view mac = field(columns.mac), serial = field(columns.serial);
    if (mac.empty() && serial.empty())
        return std::string(columns.mac && columns.serial ? "neither mac nor serial given"
                           : columns.mac                 ? "no mac given"
                                                         : "no serial given");
    bySerial = mac.empty();
    if (!bySerial) alsoSerial = serial;
    ordered = {bySerial ? serial : mac, field(columns.ip)};
    if (columns.mask || columns.gateway)
        ordered.insert(ordered.end(), {field(columns.mask), field(columns.gateway)});
    return std::nullopt;
}

/// No quote at all, or one quoted field whose inner quotes come in pairs.
bool wellQuoted(const char* begin, const char* end) {
    if (std::find(begin, end, '"') == end) return true;
    if (end - begin < 2 || *begin != '"' || *(end - 1) != '"') return false;
    const char* const closing = end - 1;
    for (const char* at = begin + 1; at < closing; ++at) {
        if (*at != '"') continue;
        if (at + 1 == closing || at[1] != '"') return false;
        ++at;
    }
    return true;
}

/// One physical line's CSV fields (the line without its line break and without NUL bytes), or
/// none when its quoting is broken. Split and unquoted by fast-cpp-csv-parser's RFC 4180 quoting,
/// which is lenient where the format is not: a quote inside an unquoted field, or text after a
/// closing quote, would pass as text. No writer of a batch file means those: broken quoting.
std::optional<std::vector<std::string>> csvFields(std::string_view line) {
    using Quoting = io::double_quote_escape<',', '"'>;
    std::string buffer(line);  // unquoted in place, zero-terminated
    std::vector<std::string> fields;
    for (char* rest = buffer.data(); rest;) {
        char* begin = rest;
        char* end = nullptr;
        try {
            end = begin + (Quoting::find_next_column_end(begin) - begin);
        } catch (const io::error::escaped_string_not_closed&) {
            return std::nullopt;
        }
        rest = nullptr;
        if (*end == ',') {
            *end = '\0';
            rest = end + 1;
        }
        io::trim_chars<' ', '\t'>::trim(begin, end);
        if (!wellQuoted(begin, end)) return std::nullopt;
        Quoting::unescape(begin, end);
        fields.emplace_back(begin, end);
    }
    return fields;
}

/// Physical lines of a stream, each at most kMaxLineBytes kept: a longer one is reported as such
/// and skipped to its end, so that no input grows memory.
class LineReader {
  public:
    explicit LineReader(std::istream& in) : m_in(in) {}

    /// The next line without its LF; `tooLong` when it was cut. False at the end of the input.
    bool next(std::string& line, bool& tooLong) {
        line.clear();
        tooLong = false;
        bool any = false;
        for (;;) {
            if (m_at == m_filled && !refill()) return any;
            any = true;
            const char* begin = m_buffer.data() + m_at;
            const char* end = m_buffer.data() + m_filled;
            const char* newline = std::find(begin, end, '\n');
            const std::size_t length = static_cast<std::size_t>(newline - begin);
            if (!tooLong) {
                const std::size_t room = kMaxLineBytes + 1 - line.size();  // one over shows it is too long
                line.append(begin, std::min(length, room));
                if (line.size() > kMaxLineBytes) tooLong = true;
            }
            m_at += length;
            if (newline != end) {
                ++m_at;
                if (!tooLong && !line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
        }
    }

  private:
    bool refill() {
        m_in.read(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
        m_filled = static_cast<std::size_t>(m_in.gcount());
        m_at = 0;
        return m_filled > 0;
    }

    std::istream& m_in;
    std::array<char, 16 * 1024> m_buffer;  // only the bytes read are looked at
    std::size_t m_at = 0, m_filled = 0;
};

}  // namespace

// A part with a leading zero: some read it as octal, some as decimal; the text does not say
// which address is meant.
std::string badAddress(std::string_view what, std::string_view text) {
    std::string message = "bad " + std::string(what) + " " + quotedField(text);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool partStart = at == 0 || text[at - 1] == '.';
        if (partStart && text[at] == '0' && at + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[at + 1])))
            return message + " (a part with a leading zero is ambiguous)";
    }
    return message;
}

namespace {

std::optional<std::string> serialProblem(std::string_view serial) {
    if (serial.empty()) return std::string("empty serial number");
    if (serial.size() > kMaxSerialLength)
        return "serial number " + quotedField(serial) + " is longer than a printer's (" +
               std::to_string(kMaxSerialLength) + " characters)";
    return std::nullopt;
}

}  // namespace

std::string linePrefix(int line) {
    return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

std::optional<std::string> parseTarget(const std::vector<std::string_view>& fields, Target& target,
                                       bool bySerial) {
    if (fields.size() < 2 || fields.size() > 4)
        return std::string(bySerial ? "expected serial" : "expected mac") + ",ip[,mask,gateway], found " +
               std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s");
    target.serial.reset();
    target.macAndSerial = false;
    target.mac = {};
    if (bySerial) {
        if (std::optional<std::string> bad = serialProblem(fields[0])) return bad;
        target.serial = std::string(fields[0]);
    } else {
        const MacCheck mac = checkPrinterMac(fields[0]);
        if (mac.problem && mac.problem->rule == MacRule::Unreadable)
            return "bad MAC address " + quotedField(fields[0]) + std::string(kMacForm);
        if (mac.problem) return mac.problem->text();
        target.mac = mac.mac;
    }
    const std::optional<Ipv4Address> address = Ipv4Address::parse(fields[1]);
    if (!address) return badAddress("address", fields[1]);
    target.address = *address;
    target.mask.reset();
    target.gateway.reset();
    if (fields.size() > 2 && !fields[2].empty()) {
        target.mask = Ipv4Address::parse(fields[2]);
        if (!target.mask) return badAddress("subnet mask", fields[2]);
    }
    if (fields.size() > 3 && !fields[3].empty()) {
        target.gateway = Ipv4Address::parse(fields[3]);
        if (!target.gateway) return badAddress("gateway", fields[3]);
    }
    return std::nullopt;
}

namespace {

/// The lines each MAC, serial number and address of a batch first stood in: a repeat is refused.
class FirstLines {
  public:
    /// Why `target` (of line `number`) repeats an earlier line; none when it does not.
    std::optional<std::string> repeat(const Target& target, int number) {
        // Printers may share a serial: lines that name each its MAC with it do not repeat each other.
        if (target.serial) {
            const auto& earlier = target.macAndSerial ? m_serialsAlone : m_serials;
            if (const auto serial = earlier.find(*target.serial); serial != earlier.end())
                return "serial " + quotedField(*target.serial) + " repeats line " +
                       std::to_string(serial->second);
            m_serials.emplace(*target.serial, number);
            if (!target.macAndSerial) m_serialsAlone.emplace(*target.serial, number);
        }
        if (!target.serial || target.macAndSerial) {
            const auto [mac, macIsNew] = m_macs.emplace(target.mac, number);
            if (!macIsNew)
                return "MAC " + target.mac.toString() + " repeats line " + std::to_string(mac->second);
        }
        const auto [address, addressIsNew] = m_addresses.emplace(target.address, number);
        if (!addressIsNew)
            return "address " + target.address.toString() + " repeats line " +
                   std::to_string(address->second);
        return std::nullopt;
    }

  private:
    std::map<MacAddress, int> m_macs;
    std::map<std::string, int> m_serials;       ///< by any line
    std::map<std::string, int> m_serialsAlone;  ///< by a line of the serial without a MAC
    std::map<Ipv4Address, int> m_addresses;
};

/// The trimmed fields of one line, or why its text cannot be read as CSV at all.
std::optional<std::string> lineFields(std::string_view text, bool tooLong, std::vector<std::string>& fields) {
    if (tooLong) return "longer than " + std::to_string(kMaxLineBytes) + " bytes";
    if (text.find('\0') != std::string_view::npos) {
        // Notepad's "Unicode" is UTF-16: every other byte of its text is zero.
        return std::string("holds a NUL byte (UTF-16 text? save the file as UTF-8)");
    }
    std::optional<std::vector<std::string>> read = csvFields(text);
    if (!read)
        return std::string(
            "broken quoting (a quoted field ends at its closing quote; \"\" inside stands for \")");
    fields = std::move(*read);
    return std::nullopt;
}

}  // namespace

BatchFile readBatchFile(std::istream& in) {
    BatchFile file;
    const auto problem = [&](int line, std::string message) {
        if (file.errors.size() < kMaxListedErrors)
            file.errors.push_back({line, std::move(message)});
        else
            ++file.moreErrors;
    };
    FirstLines firstLines;
    Columns columns;
    LineReader lines(in);
    bool first = true;
    std::size_t rows = 0;
    std::string line;
    bool tooLong = false;
    for (int number = 1; lines.next(line, tooLong); ++number) {
        std::string_view text = line;
        if (number == 1 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
        if (!tooLong) {
            text = trim(text);
            if (text.empty() || text.front() == '#') continue;
        }
        if (++rows > kMaxBatchRows) {
            // Listed whatever came before: it says why later lines went unchecked.
            file.errors.push_back(
                {number, "more than " + std::to_string(kMaxBatchRows) + " rows; the rest is not read"});
            break;
        }
        std::vector<std::string> fields;
        if (std::optional<std::string> unreadable = lineFields(text, tooLong, fields)) {
            problem(number, std::move(*unreadable));
            first = false;
            continue;
        }
        std::vector<std::string_view> views;
        for (const std::string& field : fields)
            views.push_back(trim(field));
        const std::optional<Columns> header = first ? headerColumns(views) : std::nullopt;
        first = false;
        if (header) {
            columns = *header;
            --rows;
            continue;
        }

        Target target;
        target.line = number;
        std::vector<std::string_view> ordered;
        bool bySerial = false;
        std::string_view alsoSerial;
        std::optional<std::string> bad = orderedFields(columns, views, ordered, bySerial, alsoSerial);
        if (!bad) bad = parseTarget(ordered, target, bySerial);
        if (!bad && !alsoSerial.empty()) {
            bad = serialProblem(alsoSerial);
            target.serial = std::string(alsoSerial);
            target.macAndSerial = true;
        }
        if (!bad) bad = firstLines.repeat(target, number);
        if (bad) {
            problem(number, std::move(*bad));
            continue;
        }
        file.targets.push_back(target);
    }
    return file;
}

std::optional<std::string> parseMaskAndGateway(const std::string& maskText, const std::string& gatewayText,
                                               std::optional<Ipv4Address>& mask,
                                               std::optional<Ipv4Address>& gateway) {
    for (auto [text, value, what] :
         {std::tuple{&maskText, &mask, "subnet mask"}, std::tuple{&gatewayText, &gateway, "gateway"}}) {
        if (text->empty()) continue;
        *value = Ipv4Address::parse(*text);
        if (!*value) return badAddress(what, *text);
    }
    return std::nullopt;
}

std::optional<BatchFile> readBatchFile(const std::string& path, std::istream& standardInput,
                                       std::string& problem) {
    if (path == "-") return readBatchFile(standardInput);
    // As bytes: Windows' text mode would end the file at a Ctrl-Z byte, hiding later lines.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno;
        problem = "cannot read " + path + ": " + std::strerror(error);
        return std::nullopt;
    }
    return readBatchFile(in);
}

}  // namespace quorvex::cli
