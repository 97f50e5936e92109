#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

class TrimSession;

// How an export that finds its source shorter than its range begins its text.
inline constexpr const char* kSourceEndedEarly = "源文件已改变或提前结束";

// What one pass-through copy writes: a range of the chosen input streams
// into a new movie file.
struct PacketCopyRequest {
    AVFormatContext* input = nullptr;  // opened, stream parameters loaded
    AVStream* video = nullptr;         // the first video stream, or null
    std::vector<AVStream*> streams;    // every stream to copy, the video first
    // What travels with the picture, kept where the writer can carry it into
    // the output container and else named in the result's `leftOut`: the
    // video's timecode track, its start moved to the range's start, and the
    // data tracks (telemetry, timed metadata) with a sample in the range,
    // cut to the range as sound is (chooseTracks, TrackChoice.h).
    AVStream* timecode = nullptr;
    std::vector<AVStream*> data;
    // The other streams of an MPEG-TS/PS source, not copied: each one the
    // copy comes upon within the range is named in the result's `leftOut`.
    std::vector<AVStream*> watched;
    const AVOutputFormat* format = nullptr;
    int outputDescriptor = -1;         // a new empty file open for writing, owned by the caller
    double start = 0;                  // movie seconds
    double end = 0;
};

struct PacketCopyResult {
    int64_t dropped = 0; // damaged packets the muxer refused, left out
    // An MPEG-TS read without the codec parsers (TransportPackets.h).
    bool readWithoutParsers = false;
    // Why a transport stream that began without the parsers needed them
    // after all (it was then copied anew with them); empty otherwise.
    std::string parsersNeeded;
    // Where the copy starts, in movie seconds: the request's start, or the
    // first picture's time when the start lies between two pictures.
    double start = 0;
    // The timecode and data tracks of the request the output does not hold,
    // the watched streams met within the range and the source's cover
    // pictures, as the user reads them (describeTrack, TrackChoice.h).
    std::vector<std::string> leftOut;
};


// Copies the compressed packets of [start, end) without decoding them. The
// video starts at the keyframe at or before `start`, shifted so that the
// frames before `start` lie before zero: the muxer then writes an edit list
// and players begin at the requested frame. The video ends on decode order:
// it keeps every packet up to the last one (in decode order) shown before
// `end`, so frames shown later that such a frame refers to stay in and only a
// tail that nothing kept refers to is dropped; dropping frames by their
// presentation time instead would break the references of HEVC and B-frame
// streams. The edit lists end at `end`, so those later frames stay hidden:
// the movie shows every frame that starts in [start, end) and no other, the
// last one for its full length. Audio keeps every packet that sounds within
// the range, placed where a player hears it (placeAsPlayed, RangeRules.h), and
// so does every data track the muxer writes into the container (telemetry
// into QuickTime); the muxer writes the timecode track itself, from the
// timecode at the range's start given to the video. A
// start between two pictures moves to the later one's time, sound and all, so
// that the first picture and its sound begin the movie together.
// Packets of streams that appear only later in the file are skipped. In an
// MPEG-TS/PS, times run on the carried-on clock of ClockCarry.h, and in a
// file whose clock restarts the range is found on that clock by reading from
// the first byte. An MPEG-TS of H.264 or HEVC with AAC is read without the
// codec parsers where every PES packet holds one picture or whole AAC frames
// with its time; the output is the same to the byte. When a packet breaks that,
// the copy starts again from nothing with the parsers. A packet the muxer's bitstream
// conversion rejects as damaged is dropped and counted.
// Throws TarnellError: exportFailed (with the AVERROR underneath; also when
// every packet was dropped, and when the file ends more than a frame before
// `end`: a source cut short or replaced must not give a short movie that
// looks complete), or cancelled when the session is cancelled.
PacketCopyResult copyPackets(const PacketCopyRequest& request, const TrimSession& session);
