#include "engine/DateText.h"

#include <cctype>
#include <cstdio>

namespace {

using namespace std::chrono;

// Reads `count` digits at `position`; absent unless all are digits.
std::optional<int> digits(const std::string& text, size_t position, size_t count)
{
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = position; i < position + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool at(const std::string& text, size_t position, char expected)
{
    return position < text.size() && text[position] == expected;
}

// "yyyy-MM-ddTHH:mm:ss" as a local time, without its zone; the 19 characters.
std::optional<sys_seconds> localDateTime(const std::string& text)
{
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || !at(text, 4, '-') || !at(text, 7, '-') || !at(text, 10, 'T')
        || !at(text, 13, ':') || !at(text, 16, ':'))
        return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // The years are bounded so that the result fits a nanosecond time point.
    if (!date.ok() || *y < 1700 || *y > 2200 || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    return sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
}

// The zone after the time: "Z", "+hh:mm" (withColon) or "+hhmm" (without); the
// offset east of UTC. Absent unless the zone is the whole rest of the text.
std::optional<seconds> zone(const std::string& text, size_t position, bool withColon)
{
    const std::string rest = text.substr(position);
    if (rest == "Z")
        return seconds{0};
    if (rest.size() != (withColon ? 6u : 5u) || (rest[0] != '+' && rest[0] != '-'))
        return std::nullopt;
    if (withColon && rest[3] != ':')
        return std::nullopt;
    const auto h = digits(rest, 1, 2), m = digits(rest, withColon ? 4 : 3, 2);
    if (!h || !m || *h > 23 || *m > 59)
        return std::nullopt;
    const seconds offset = hours{*h} + minutes{*m};
    return rest[0] == '-' ? -offset : offset;
}

} // namespace

std::optional<system_clock::time_point> parseDateText(const std::string& text)
{
    const auto local = localDateTime(text);
    if (!local)
        return std::nullopt;
    for (const bool withColon : {true, false}) {
        if (const auto offset = zone(text, 19, withColon))
            return system_clock::time_point(*local - *offset);
    }
    return std::nullopt;
}

std::string formatDateUtc(system_clock::time_point date)
{
    const sys_seconds whole = floor<seconds>(date);
    const sys_days day = floor<days>(whole);
    const year_month_day ymd{day};
    const hh_mm_ss time{whole - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}
