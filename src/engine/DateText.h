#pragma once

#include <chrono>
#include <optional>
#include <string>

// Dates as camera metadata and people write them.

// Parses "2023-05-06T07:08:09+08:00" or "...Z" (an internet date and time),
// and failing that "2023-05-06T07:08:09+0800" (a numeric zone without a colon,
// as many cameras write it). Nothing else: no fractions, no missing zone.
std::optional<std::chrono::system_clock::time_point> parseDateText(const std::string& text);

// "2024-01-01T00:00:00Z": ISO 8601 in UTC, whole seconds.
std::string formatDateUtc(std::chrono::system_clock::time_point date);
