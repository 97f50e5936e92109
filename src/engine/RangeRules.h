#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

// Which packets of a source make up a range [start, end): the packet copy and
// our own movie writer both keep samples by these rules, so that the two
// writers can never disagree on a frame.

// One source stream's progress through the range.
struct RangeLane {
    AVStream* input = nullptr;
    bool isVideo = false;
    int64_t startTs = 0; // the range in the input stream's time base
    int64_t endTs = 0;
    int64_t lastDts = AV_NOPTS_VALUE;
    bool started = false;
    bool shown = false; // a kept frame shows within the range
    bool done = false;
    // Video: one nominal frame, for packets that tell no duration of their own.
    int64_t frameDuration = 0;
    // The source's index lists every sample (MP4/MOV, fragmented or not).
    bool everySampleIndexed = false;
    // The latest end of a packet kept within the range.
    int64_t copiedEnd = AV_NOPTS_VALUE;
    // Video: pictures still to copy past the end, up to the next keyframe,
    // while no keyframe followed the first (CopyStart::trailingPictures).
    int trailingPictures = 0;
    // Video: the latest presentation time of a frame the source shows, and
    // where the source's edit list ends its picture, once a frame it hides
    // there was read.
    int64_t latestShownPts = AV_NOPTS_VALUE;
    int64_t pictureEndTs = AV_NOPTS_VALUE;
    // A packet at or after the range's end was read: the source runs on past it.
    bool pastEnd = false;
};

enum class Verdict { write, hold, skip };

// The lane of one chosen stream, its range in the stream's own ticks.
void startLane(RangeLane& lane, AVFormatContext* input, AVStream* stream, bool isVideo, double start, double end);

// Where the lane's frames stop: the range's end, or the end of the source's
// picture when its edit list ends that earlier.
inline int64_t shownUntil(const RangeLane& lane)
{
    return lane.pictureEndTs != AV_NOPTS_VALUE && lane.pictureEndTs < lane.endTs ? lane.pictureEndTs : lane.endTs;
}

// One nominal frame of a video stream in its own ticks.
int64_t nominalFrame(const AVStream* stream);

// Gives a packet without a decode or presentation time the one it must have
// had; false when nothing before it tells (the packet is dropped).
bool fillMissingTimes(const RangeLane& lane, AVPacket* packet);

// Gives a packet without a length the one it has. The muxer takes the last
// frame's length from its packet: without one, the movie would end where that
// frame starts and players would never show it. A fragmented movie's demuxer
// tells no length for any packet: a sound packet's is then taken from the
// index, so that the packet sounding at the start is known to reach past it
// and is kept, as from the same movie unfragmented.
void fillDuration(const RangeLane& lane, AVPacket* packet);

// Seeks to where reading a range begins: `lead` backward to `leadTimestamp`
// (for video, the seek time of the keyframe whose decode time is
// `keyframeDts`; INT64_MIN without video), and no later than where every
// other stream's range starts. Sound may begin before the first picture (a
// recording cut at a picture that is no keyframe, a broadcast recording, a
// movie whose picture starts later): a seek by the picture's time alone would
// pass over the sound between the range's start and the first keyframe.
// `starts` holds each other stream with its range start. Returns an AVERROR or 0.
int seekToRangeStart(AVFormatContext* input, AVStream* lead, int64_t leadTimestamp, int64_t keyframeDts,
    const std::vector<std::pair<AVStream*, int64_t>>& starts);

template <class Lanes>
int seekToRangeStart(AVFormatContext* input, AVStream* lead, int64_t leadTimestamp, int64_t keyframeDts, const Lanes& lanes)
{
    std::vector<std::pair<AVStream*, int64_t>> starts;
    for (const RangeLane& lane : lanes) {
        if (lane.input != nullptr && lane.input != lead)
            starts.emplace_back(lane.input, lane.startTs);
    }
    return seekToRangeStart(input, lead, leadTimestamp, keyframeDts, starts);
}

// What to do with a packet; marks the lane finished.
Verdict judge(RangeLane& lane, const AVPacket* packet, int64_t keyframeDts);

// Records a packet that is kept (written or held).
void noteKept(RangeLane& lane, const AVPacket* packet, Verdict verdict);

template <class Lanes>
bool allLanesDone(const Lanes& lanes)
{
    for (const RangeLane& lane : lanes) {
        if (lane.input != nullptr && !lane.done)
            return false;
    }
    return true;
}

// How far the kept packets reach, in seconds, and how far short of the end a
// whole range may stop (a frame for video).
struct RangeReach {
    double reached = -1;
    double tolerance = 0.001;
    void add(const AVFormatContext* input, const RangeLane& lane);
};

// The file ran out before the range did. A source that was cut short or
// replaced since it was imported must never give a short file that looks
// complete; the end of the movie itself lies within a frame of the range's
// end, as the import takes the range from the movie's length. Throws.
void requireWholeRange(const RangeReach& reach, double end);

template <class Lanes>
void requireWholeRange(const AVFormatContext* input, const Lanes& lanes, double end)
{
    RangeReach reach;
    for (const RangeLane& lane : lanes)
        reach.add(input, lane);
    requireWholeRange(reach, end);
}
