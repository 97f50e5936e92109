#pragma once

#include "engine/PacketCopy.h"

#include <string>
#include <vector>

// Which tracks of a source a trim copies.

// Fills `request.video`, `streams`, `timecode` and `data` for the range
// [request.start, request.end) of `request.input`: the first video and
// every sound track whose parameters are known (ClockCarry.h), then what
// travels with the picture in an MP4/MOV source: the video's timecode track
// and every data track with a sample in the range. Returns the tracks no
// writer keeps (a second timecode track, which would go on counting from
// its source's start), as the user reads them.
std::vector<std::string> chooseTracks(PacketCopyRequest& request);

// A timecode or data track as the user reads it in an export's notes:
// "时间码轨道", "数据轨道 gpmd".
std::string describeTrack(const AVFormatContext* input, const AVStream* stream);
