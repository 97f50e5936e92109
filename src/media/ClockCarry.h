#pragma once

// The carried-on clock of an MPEG system stream. A transport stream's clock
// may restart or step back mid-file (recordings joined end to end, a camera's
// clock reset); time in such a movie runs on across the restart, so that every
// part of the file has a time of its own. The export, the media probe and the
// keyframe list all read packets through one ClockCarry from the same starting
// point, so that a time means the same picture in each of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

class ClockCarry {
public:
    explicit ClockCarry(const AVFormatContext* context);

    // Moves a packet of one of the carried streams onto the carried-on clock.
    // A packet without any time follows the one before it in its stream; when
    // there is none yet it gets none, and false says to leave it out. When a
    // stream's decode time does not rise, the clock has restarted and a new
    // part of the file begins: this stream continues where the latest of all
    // streams had ended (one frame after its own previous packet at the
    // least), and every stream moves by that same step once it reaches the new
    // part, so that the sync within each part stays. A stream reaches it when
    // its own time falls back too, or runs on past where the old part had got
    // to when the new one began. Until then its packets keep the old part's
    // time: a codec parser, or a reader that gives a frame out only when the
    // next one begins, hands over a part's last frames after the first
    // packets of the next part in other streams.
    bool apply(AVPacket* packet, const AVStream* stream);

    // How many times the clock has been carried on so far.
    int restarts() const { return static_cast<int>(shifts_.size()) - 1; }

    // The part of the file (0 for the first) that the latest packet of
    // `stream` passed to apply belongs to: another stream may have opened the
    // next part already.
    int latestPart(const AVStream* stream) const { return static_cast<int>(lanes_[stream->index].part); }

private:
    struct Lane {
        int64_t previousOwnDts = AV_NOPTS_VALUE; // the file's own time of its latest packet
        int64_t previousDts = AV_NOPTS_VALUE;    // the same on the carried-on clock
        int64_t previousDuration = 0;
        int64_t end = AV_NOPTS_VALUE; // where its latest packet ends, AV_TIME_BASE units
        int64_t ownEnd = AV_NOPTS_VALUE; // where its latest timed packet ends on its part's own clock, AV_TIME_BASE units
        size_t part = 0;                 // the part of the file its latest packet belongs to
    };
    // Which part of the file a timed packet belongs to; opens a new part when
    // the clock restarts.
    size_t partOf(const Lane& lane, int64_t ownDts, const AVStream* stream);
    std::vector<Lane> lanes_;
    // What each part adds to the file's own times, AV_TIME_BASE units; the
    // first part keeps its times.
    std::vector<int64_t> shifts_{0};
    // How far each part's own clock had got when the next part began,
    // AV_TIME_BASE units.
    std::vector<int64_t> reaches_;
};

// The streams an export copies and carries the clock over: the first video
// stream and every audio stream whose parameters are known.
bool isCarriedStream(const AVFormatContext* context, const AVStream* stream);

// Whether the clock of the MPEG system stream behind a context from openInput
// restarts somewhere in the file. Known once a scan of the whole file has run
// in this process (MovieAsset's or this one's) and the file has not changed
// since; otherwise it reads the whole file through a context of its own.
// False for any other container, and when the file cannot be read.
bool clockRestarts(const AVFormatContext* context);
// The same, from what a scan in this process found; none when no scan has
// run over the file as it is now (no reading here, so it is quick).
std::optional<bool> knownClockRestarts(const AVFormatContext* context);

// A keyframe of the first video stream of a file whose clock restarts.
struct CarriedKeyframe {
    int64_t pos = -1;  // byte position of its packet in the file
    int64_t pts = 0;   // carried-on presentation time, in the stream's time base
    int64_t shift = 0; // what the carried-on clock adds to the file's own times here
};

// The keyframes of the first video stream, in decode order, when the clock
// restarts (found as clockRestarts finds it); empty otherwise. With them a
// reader that needs only the video seeks by byte position to a keyframe and
// carries the clock on by its shift, up to the next restart.
std::vector<CarriedKeyframe> carriedKeyframes(const AVFormatContext* context);

// Records what a scan of the whole file behind `context` found, for clockRestarts.
void rememberClockRestarts(const AVFormatContext* context, bool restarts, std::vector<CarriedKeyframe> keyframes);

// Back to the first byte of the file, with the demuxer's buffers emptied.
// Returns an AVERROR or 0.
int rewindInput(AVFormatContext* context);

} // namespace media
