#include "quorvex/journal.h"
#include "quorvex/shown_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <tuple>

#include "platform/journal_file.h"

namespace quorvex {

namespace {

constexpr std::string_view kHeader =
    "time,run,face,command,adapter,local,serial,mac,old_address,new_address,mask,gateway,outcome,detail";
constexpr std::size_t kFieldCount = 14;

// In the order of JournalOutcome.
constexpr std::array<std::string_view, 6> kOutcomeTexts = {
    "sent", "confirmed", "replied but not confirmed", "no answer", "refused", "not sent"};

// Texts that a spreadsheet runs as a formula when they start a cell.
constexpr std::string_view kFormulaStarts = "=+-@";

void appendEscaped(std::string& out, unsigned char byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

// A printer's text may be GBK or anything else: the file stays UTF-8 and every row one line.
std::string safeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text.front());
        const std::size_t length = utf8CharacterLength(text);
        if (length == 0 || lead < 0x20 || lead == 0x7F) {
            appendEscaped(out, lead);
            text.remove_prefix(1);
            continue;
        }
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

void appendField(std::string& line, std::string_view value) {
    line += csvField(safeText(value));
}

// The fields of one line, unquoted; false when its quoting is broken or the count is wrong. A
// field without quotes stays a view of the line; a quoted one is unquoted into `scratch`.
bool splitFields(std::string_view line, std::array<std::string_view, kFieldCount>& fields,
                 std::array<std::string, kFieldCount>& scratch) {
    std::size_t count = 0;
    std::size_t at = 0;
    for (;;) {
        if (count == kFieldCount) return false;
        const std::size_t index = count++;
        std::string_view& field = fields[index];
        if (at < line.size() && line[at] == '"') {
            std::string& unquoted = scratch[index];
            unquoted.clear();
            ++at;
            for (;;) {
                const std::size_t quote = line.find('"', at);
                if (quote == std::string_view::npos) return false;
                unquoted.append(line.substr(at, quote - at));
                at = quote + 1;
                if (at < line.size() && line[at] == '"') {
                    unquoted += '"';
                    ++at;
                    continue;
                }
                break;
            }
            if (at < line.size() && line[at] != ',') return false;
            field = unquoted;
        } else {
            const std::size_t comma = line.find(',', at);
            field = line.substr(at, comma == std::string_view::npos ? line.npos : comma - at);
            if (field.find('"') != std::string_view::npos) return false;
            at += field.size();
        }
        // The formula guard's apostrophe is the writer's, not the value's.
        if (field.size() > 1 && field[0] == '\'' && kFormulaStarts.find(field[1]) != std::string_view::npos)
            field.remove_prefix(1);
        if (at >= line.size()) break;
        ++at;  // the comma
        if (at == line.size()) {
            if (count == kFieldCount) return false;
            fields[count++] = {};
            break;
        }
    }
    return count == kFieldCount;
}

std::int64_t daysFromCivil(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}
        .time_since_epoch()
        .count();
}

std::int64_t calendarSeconds(const std::tm& calendar) {
    return daysFromCivil(calendar.tm_year + 1900, static_cast<unsigned>(calendar.tm_mon + 1),
                         static_cast<unsigned>(calendar.tm_mday)) *
               86400 +
           calendar.tm_hour * 3600 + calendar.tm_min * 60 + calendar.tm_sec;
}

// `count` decimal digits at `at`, or -1.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string_view journalOutcomeText(JournalOutcome outcome) {
    return kOutcomeTexts[static_cast<std::size_t>(outcome)];
}

std::optional<JournalOutcome> parseJournalOutcome(std::string_view text) {
    for (std::size_t i = 0; i < kOutcomeTexts.size(); ++i)
        if (kOutcomeTexts[i] == text) return static_cast<JournalOutcome>(i);
    return std::nullopt;
}

std::string_view journalHeader() {
    return kHeader;
}

std::string journalLine(const JournalRow& row) {
    std::string line;
    line.reserve(160);
    const std::string_view values[kFieldCount] = {row.time,
                                                  row.run,
                                                  row.face,
                                                  row.command,
                                                  row.adapter,
                                                  row.local,
                                                  row.serial,
                                                  row.mac,
                                                  row.oldAddress,
                                                  row.newAddress,
                                                  row.mask,
                                                  row.gateway,
                                                  journalOutcomeText(row.outcome),
                                                  row.detail};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (i) line += ',';
        appendField(line, values[i]);
    }
    line += '\n';
    return line;
}

namespace {

// Into a row the caller holds: the reader fills its vector's rows in place.
bool parseLineInto(std::string_view line, JournalRow& row) {
    if (line == kHeader) return false;
    std::array<std::string_view, kFieldCount> fields;
    std::array<std::string, kFieldCount> scratch;
    if (!splitFields(line, fields, scratch)) return false;
    const std::optional<JournalOutcome> outcome = parseJournalOutcome(fields[12]);
    if (!outcome || !parseJournalTime(fields[0])) return false;
    std::string* const targets[kFieldCount] = {
        &row.time, &row.run,        &row.face,       &row.command, &row.adapter, &row.local, &row.serial,
        &row.mac,  &row.oldAddress, &row.newAddress, &row.mask,    &row.gateway, nullptr,    &row.detail};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        if (targets[i]) targets[i]->assign(fields[i]);
    row.outcome = *outcome;
    return true;
}

}  // namespace

std::optional<JournalRow> parseJournalLine(std::string_view line) {
    JournalRow row;
    if (!parseLineInto(line, row)) return std::nullopt;
    return row;
}

std::string journalLocalText(const LocalInterface& local) {
    if (local.address.isZero()) return {};
    const std::uint32_t mask = local.mask.toHostOrder();
    const int prefix = std::popcount(mask);
    if (prefix == 0 || mask != ~std::uint32_t{0} << (32 - prefix))
        return local.address.toString() + "/" + local.mask.toString();
    return local.address.toString() + "/" + std::to_string(prefix);
}

std::string journalPathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::string journalTimeNow() {
    const std::time_t now = std::time(nullptr);
    const std::tm local = platform::localCalendar(now);
    const std::int64_t offsetMinutes = (calendarSeconds(local) - static_cast<std::int64_t>(now)) / 60;
    const std::int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offsetMinutes < 0 ? '-' : '+', static_cast<int>(magnitude / 60),
                  static_cast<int>(magnitude % 60));
    return text;
}

std::optional<std::int64_t> parseJournalTime(std::string_view text) {
    // YYYY-MM-DD[THH:MM[:SS][Z|+HH:MM|-HH:MM]]
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    std::int64_t seconds =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400;
    if (text.size() == 10) return seconds;
    if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || text.size() < 16 || text[13] != ':')
        return std::nullopt;
    seconds += hour * 3600 + minute * 60;
    std::size_t at = 16;
    if (at < text.size() && text[at] == ':') {
        const int second = digits(text, at + 1, 2);
        if (second < 0 || second > 60) return std::nullopt;
        seconds += second;
        at += 3;
    }
    if (at == text.size()) return seconds;
    const std::string_view zone = text.substr(at);
    if (zone == "Z") return seconds;
    const int zoneHours = digits(zone, 1, 2), zoneMinutes = digits(zone, 4, 2);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || zoneHours < 0 ||
        zoneHours > 23 || zoneMinutes < 0 || zoneMinutes > 59)
        return std::nullopt;
    const int offset = zoneHours * 3600 + zoneMinutes * 60;
    return zone[0] == '+' ? seconds - offset : seconds + offset;
}

std::string newJournalRun() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto today = floor<days>(now);
    const year_month_day date{today};
    const hh_mm_ss<seconds> clock{now - today};
    std::random_device source;
    char text[48];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ-%06x", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<unsigned>(source() & 0xFFFFFFu));
    return text;
}

std::filesystem::path journalPath(const std::optional<std::filesystem::path>& given) {
    if (given && !given->empty()) return *given;
    if (const char* named = std::getenv("QUORVEX_JOURNAL"); named && *named)
        return std::filesystem::u8path(named);
    const std::filesystem::path folder = platform::defaultJournalFolder();
    return folder.empty() ? folder : folder / "journal.csv";
}

std::filesystem::path rotatedJournalPath(const std::filesystem::path& path) {
    std::filesystem::path rotated = path;
    rotated.replace_filename(path.stem().string() + ".1" + path.extension().string());
    return rotated;
}

JournalWriter::JournalWriter(std::filesystem::path path, std::uintmax_t rotateBytes)
    : m_path(std::move(path)), m_rotateBytes(rotateBytes) {}

std::error_code JournalWriter::open() {
    if (m_path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    std::error_code error;
    const std::filesystem::path folder = m_path.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) return error;
        const std::filesystem::space_info space = std::filesystem::space(folder, error);
        if (error) return error;
        if (space.available < kJournalMinFreeBytes)
            return std::make_error_code(std::errc::no_space_on_device);
    }
    return appendText({});
}

std::error_code JournalWriter::append(const JournalRow& row) {
    return appendText(journalLine(row));
}

std::error_code JournalWriter::append(const std::vector<JournalRow>& rows) {
    std::string lines;
    for (const JournalRow& row : rows)
        lines += journalLine(row);
    return appendText(lines);
}

std::error_code JournalWriter::appendText(std::string_view lines) {
    // A lock file beside the journal rather than the journal itself: the journal is renamed when
    // it rotates, and a process waiting on the old one would append to the rotated file.
    std::filesystem::path lockPath = m_path;
    lockPath += ".lock";
    platform::FileLock lock;
    if (std::error_code error = lock.acquire(lockPath)) return error;

    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(m_path, error);
    if (error) size = 0;  // not there yet
    std::string text;
    if (size > 0 && size + lines.size() > m_rotateBytes && !lines.empty()) {
        const std::filesystem::path rotated = rotatedJournalPath(m_path);
        std::filesystem::rename(m_path, rotated, error);
        if (error) return error;
        size = 0;
    }
    if (size == 0) {
        text = std::string(kHeader) + "\n";
    } else {
        char last = '\n';
        std::ifstream in(m_path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(size - 1));
        in.get(last);
        // A line that power loss cut off stays a line of its own, skipped on reading.
        if (in && last != '\n') text = "\n";
    }
    if (text.empty() && lines.empty()) return platform::appendAndFlush(m_path, {});
    text += lines;
    return platform::appendAndFlush(m_path, text);
}

void parseJournalText(std::string_view text, JournalReadResult& into) {
    // Rows are moved at most once: a growing vector would move each of them several times.
    into.rows.reserve(into.rows.size() +
                      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            // No line break: the write that made it was cut off.
            ++into.skipped;
            return;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line == kHeader) continue;
        if (!parseLineInto(line, into.rows.emplace_back())) {
            into.rows.pop_back();
            ++into.skipped;
        }
    }
}

JournalReadResult readJournal(const std::filesystem::path& path) {
    JournalReadResult result;
    for (const std::filesystem::path& file : {rotatedJournalPath(path), path}) {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) continue;
        std::ifstream in(file, std::ios::binary);
        std::string bytes;
        if (in) {
            in.seekg(0, std::ios::end);
            bytes.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
            in.seekg(0);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            bytes.resize(static_cast<std::size_t>(in.gcount()));
        }
        if (!in && file == path) {
            result.error = std::make_error_code(std::errc::io_error);
            continue;
        }
        parseJournalText(bytes, result);
    }
    return result;
}

std::vector<JournalRow> journalEntries(const std::vector<JournalRow>& rows, const JournalFilter& filter) {
    std::vector<JournalRow> entries;
    // (run, MAC, serial, new address) -> its entry
    std::map<std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>, std::size_t>
        index;
    for (const JournalRow& row : rows) {
        if (filter.run && row.run != *filter.run) continue;
        if (filter.serial && row.serial != *filter.serial) continue;
        if (filter.mac && MacAddress::parse(row.mac) != filter.mac) continue;
        if (filter.since) {
            const std::optional<std::int64_t> time = parseJournalTime(row.time);
            if (!time || *time < *filter.since) continue;
        }
        const auto key = std::tuple{std::string_view(row.run), std::string_view(row.mac),
                                    std::string_view(row.serial), std::string_view(row.newAddress)};
        const auto [at, isNew] = index.emplace(key, entries.size());
        if (isNew) {
            entries.push_back(row);
            continue;
        }
        JournalRow& kept = entries[at->second];
        kept.outcome = row.outcome;
        kept.detail = row.detail;
        if (!row.mask.empty()) kept.mask = row.mask;
        if (!row.gateway.empty()) kept.gateway = row.gateway;
        if (kept.oldAddress.empty()) kept.oldAddress = row.oldAddress;
    }
    return entries;
}

}  // namespace quorvex
