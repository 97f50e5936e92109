#pragma once

#include "engine/EngineRecords.h"
#include "engine/FrameGrid.h"
#include "engine/FrameRate.h"

#include <string>
#include <vector>

namespace media {
class MovieAsset;
class MovieTrack;
} // namespace media

// Describes a movie file: duration, first video track, audio tracks, keyframe
// times and the exact frame grid. Blocking file I/O: never call it on the GUI
// thread. Times are movie seconds (media/MediaTime.h): 0 is the start of an
// MP4/MOV movie, or the first timestamp of an MPEG-TS/PS file.
namespace Probe {

// Most keyframe-scan samples visited: about 46 hours at 30 fps.
inline constexpr int64_t kSyncSampleLimit = 5'000'001;

// Throws TarnellError::noVideoTrack when the file has no video track, and
// TarnellError::cannotCreateReader (payload: the reason, in English) when it
// cannot be opened or read as a movie at all, is truncated, or does not tell
// its duration.
MediaInfo info(const std::string& path, bool scanSyncSamples = true);

// One track's description; `duration` is the whole file's.
TrackInfo trackInfo(const media::MovieTrack& track, double duration);

// Keyframe presentation times, ascending. A keyframe before time 0 (the
// pre-roll of a file cut with an edit list) counts as 0, since playback there
// starts from it.
std::vector<double> syncSamples(const media::MovieTrack& track);

// When the track's pictures start (MovieTrack::pictureTicks), on the frame
// rate `info` gives it (as the model reads it: the exact rate, else the
// standard one nearest the nominal rate).
PictureTimes pictureTimes(const media::MovieTrack& track, const TrackInfo& info);

// The same by reading every sample: times from the first sample read, keeping
// keyframes more than 1 ms apart. Slower; the import does not use it.
std::vector<double> syncSamplesByReading(const media::MovieAsset& asset, const media::MovieTrack& track);

// The exact frame rate of a track whose shortest frame lasts value/timescale
// seconds; invalid when that is no usable duration or slower than 0.1 fps.
// Clocks that cannot count a 1001-based rate exactly (90 kHz at 23.976 or
// 59.94 fps) round frame steps to whole ticks, so a shortest step within one
// tick of a standard rate's frame means that rate (the one nearest the
// nominal rate when two qualify). A coarse clock (1/600 s) can also make a
// 1001-based rate's shortest frame an exact whole rate: when the nominal rate
// is within that tick too (a constant-rate track), it picks the rate.
FrameRate exactRate(int64_t value, int64_t timescale, double nominalRate);

} // namespace Probe
