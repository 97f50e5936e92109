#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

// The capture date of a movie file: the creation time in its movie header
// ("mvhd" in the top-level "moov"), read and written in place on the file's
// bytes (written into its tracks' headers too). None of these functions throws.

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

// Writes `date` into the creation and modification times of the movie
// header and of every track's track and media headers, so that no reader
// finds the export's own time in a track. Changes exactly those fields (8 or
// 16 bytes each), never the file's length. A date before 1904 writes 0; a
// date a version-0 header cannot hold (from 2040-02-06 06:28:16 UTC on) is
// refused, and so is a movie with a header cut short: nothing is written
// then. True when every field was written.
bool setMP4CreationDate(const std::filesystem::path& path, CaptureTime date);
