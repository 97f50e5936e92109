#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

// The capture date of a movie file: the creation time in its movie header
// ("mvhd" in the top-level "moov"), read and written in place on the file's
// bytes. None of these functions throws.

using CaptureTime = std::chrono::system_clock::time_point;

// The movie header's creation time, when the file has one that is plausible:
// after 1990-01-01 and before `now` plus 365 days.
std::optional<CaptureTime> mp4CreationDate(
    const std::filesystem::path& path, CaptureTime now = std::chrono::system_clock::now());

// The capture date of a movie: the movie header's creation time when
// plausible, else the first creation-date metadata item that parses
// ("com.apple.quicktime.creationdate" or the "©day" date), without the
// plausibility test.
std::optional<CaptureTime> creationDate(
    const std::filesystem::path& path, CaptureTime now = std::chrono::system_clock::now());

// Writes `date` into the movie header's creation and modification times.
// Changes exactly those 8 or 16 bytes, never the file's length. A date before
// 1904 writes 0; a date a version-0 header cannot hold (from 2040-02-06
// 06:28:16 UTC on) is refused. True when both fields were written.
bool setMP4CreationDate(const std::filesystem::path& path, CaptureTime date);
