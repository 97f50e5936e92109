#pragma once

#include "engine/EngineRecords.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Proof that an export is a copy: decodes the first frames of the output and
// the source frames from the segment's start, and compares their pixels by
// SHA-256. Nothing here raises: every failure shows in the report.
namespace Verify {

// Compares the first `count` frames of `output` with the source frames from
// `from` seconds on, decoded as a player decodes them. The output's first
// frame must be the range's first, the first source frame that starts at or
// after `from`: one that opens later has lost frames of the range and differs
// at frame 0; one found nowhere among the next few source frames is no copy
// ("无法在源文件中定位到输出的首帧"). When no source frame can be read (the source was
// moved, removed or cannot be decoded) or the output is gone, nothing was
// compared: the report is not identical and carries `unverifiedReason`.
//
// With `to` (the range's end) the output's end is checked too: its last frame
// must be the source's last frame that starts before `to`, and no frame may
// follow it. A missing or extra last frame gives the note of a differing end.
// Then the frames the output's index shows (its edit list's hidden samples
// left out) are counted against the frames the source's index places in
// [from, to): an output with fewer or more is never identical, whatever its
// first and last frames. Frames a decoder would lose at the start or the end
// are the compared frames' business; the count reads no picture, so a check
// of an hour-long segment takes no longer than one of a second.
//
// A difference found after the source or the output went away or changed
// since the check began is no difference: the report is unverified, with
// the reason ("找不到源文件", "源文件已改变", "找不到导出的文件", "导出的文件已改变").
VerifyReport compare(const std::filesystem::path& source, const std::filesystem::path& output, double from,
    int count = 5, std::optional<double> to = std::nullopt);

// SHA-256 digests (64 lower-case hex digits) of up to `count` decoded frames
// from `from` seconds (the whole track when `from` ≤ 0), in display order.
// Each digest covers width × 4 bytes of every BGRA row, top to bottom, so row
// padding never matters. Empty when the file cannot be decoded.
std::vector<std::string> decodedDigests(const std::filesystem::path& path, double from, int count);

// For tests: runs `hook` (when set) on the calling thread just before a
// comparison with a range's end checks the output's end; empty to clear.
void setBeforeEndCheck(std::function<void()> hook);

// "H.264 1920x1080": the codec's display name, the coded width and height of
// the first video stream; "?" without one.
std::string describeVideo(const std::filesystem::path& path);

} // namespace Verify
