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
    // stream's decode time does not rise, the clock has restarted: from this
    // packet on every stream moves along by one step, so that this stream
    // continues where the latest of them ended (one frame after its own
    // previous packet at the least).
    bool apply(AVPacket* packet, const AVStream* stream);

    // How many times the clock has been carried on so far.
    int restarts() const { return restarts_; }

private:
    struct Lane {
        int64_t previousDts = AV_NOPTS_VALUE;
        int64_t previousDuration = 0;
        int64_t end = AV_NOPTS_VALUE; // where its latest packet ends, AV_TIME_BASE units
    };
    std::vector<Lane> lanes_;
    int64_t shift_ = 0; // AV_TIME_BASE units
    int restarts_ = 0;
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
