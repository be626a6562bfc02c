// A journal row's values as text, whatever keeps the rows: the outcomes, the PC's side, paths,
// the journal's times and run ids.
#include "quorvex/journal.h"

#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <random>

#include "platform/journal_file.h"

namespace quorvex {

namespace {

// In the order of JournalOutcome.
constexpr std::array<std::string_view, 8> kOutcomeTexts = {
    "sent", "confirmed", "replied but not confirmed", "no answer", "refused", "not sent", "seen", "released"};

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

bool journalOutcomeSent(JournalOutcome outcome) {
    switch (outcome) {
        case JournalOutcome::Sent:
        case JournalOutcome::Confirmed:
        case JournalOutcome::RepliedNotConfirmed:
        case JournalOutcome::NoAnswer:
            return true;
        case JournalOutcome::Refused:
        case JournalOutcome::NotSent:
        case JournalOutcome::Seen:
        case JournalOutcome::Released:
            break;
    }
    return false;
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

std::string journalTimeForPeople(std::string_view time) {
    const std::optional<std::int64_t> seconds = parseJournalTime(time);
    // A time_t narrower than the journal's seconds cannot hold every parsed time.
    if (!seconds || static_cast<std::int64_t>(static_cast<std::time_t>(*seconds)) != *seconds)
        return std::string(time);
    const std::tm local = platform::localCalendar(static_cast<std::time_t>(*seconds));
    if (local.tm_mday < 1) return std::string(time);  // past what the system's calendar knows
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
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

}  // namespace quorvex
