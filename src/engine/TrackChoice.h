#pragma once

#include "engine/PacketCopy.h"

#include <string>
#include <vector>

// Which tracks of a source a trim copies.

// Fills `request.video`, `streams`, `timecode`, `data` and `watched` for
// the range [request.start, request.end) of `request.input`: the first video
// and every sound track whose parameters are known (ClockCarry.h), then what
// travels with the picture in an MP4/MOV source: the video's timecode track
// and every data track with a sample in the range (chapter titles among
// them). Returns the tracks no writer keeps, as the user reads them: a
// second timecode track (it would go on counting from its source's start)
// and every other stream of a movie with a sample in the range (subtitles,
// a second picture, chapter pictures). A transport stream's other streams go
// to `watched`: only its copy finds out which hold anything in the range.
// A cover picture is neither chosen nor named here (coverPictures).
std::vector<std::string> chooseTracks(PacketCopyRequest& request);

// The cover pictures of an MP4/MOV source (a still kept among the movie's
// metadata), as the user reads them: for a writer that does not keep that
// metadata.
std::vector<std::string> coverPictures(const AVFormatContext* input);

// A track as the user reads it in an export's notes: "时间码轨道",
// "数据轨道 gpmd", "字幕轨道 tx3g", "章节", "封面图片"; a transport stream's
// by FFmpeg's codec name ("数据轨道 smpte_klv") or else its PID.
std::string describeTrack(const AVFormatContext* input, const AVStream* stream);
