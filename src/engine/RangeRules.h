#pragma once

#include "engine/CopyStart.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

class TrimSession;

// Which packets of a source make up a range [start, end): the packet copy and
// our own movie writer both keep samples by these rules, through one
// RangeAdmission (below), so that the two writers can never disagree on a frame.

// What a range that holds no picture fails with.
inline constexpr const char* kNothingToCopy = "所选范围内没有可复制的画面";

// One source stream's progress through the range.
struct RangeLane {
    AVStream* input = nullptr;
    bool isVideo = false;
    bool isData = false; // a data track (telemetry, timed metadata): kept as sound is, from the start on
    int64_t startTs = 0; // the range in the input stream's time base
    int64_t endTs = 0;
    int64_t lastDts = AV_NOPTS_VALUE;
    bool started = false;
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
    // Video: a kept picture shows before the start, and the earliest one kept
    // that shows from the start on (laterFirstFrame).
    bool shownBeforeStart = false;
    int64_t firstFrame = AV_NOPTS_VALUE;
    // Sound whose first sample is stored longer than it sounds
    // (placeAsPlayed): that sample's decode time and real length, and how far
    // every later one is stored behind where it is heard.
    int64_t firstSampleDts = AV_NOPTS_VALUE;
    int64_t firstSampleLength = 0;
    int64_t playedShift = 0;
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

// Whether a kept frame starts within the range, before its picture ends.
inline bool startsAFrame(const RangeLane& lane)
{
    return lane.firstFrame != AV_NOPTS_VALUE && lane.firstFrame < shownUntil(lane);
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

// Moves a sound packet to where a player hears it. A muxer that writes no edit
// list starts every track at zero and stretches the first sample of a track
// that starts later (or whose encoder delay it would have hidden) over the
// gap; a decoder gives that sample its own length all the same, and players
// play the decoded sound without a gap, so every later sample sounds earlier
// than it is stored, by the stretch. Only sound whose packets all have one
// length (AAC, AC-3, E-AC-3, MPEG audio) tells the stretch; PCM and the rest
// are left as stored.
void placeAsPlayed(const RangeLane& lane, AVPacket* packet);

// Sound whose every packet decodes to the same number of samples.
bool hasFixedPacketLength(AVCodecID codec);

// Where a range whose start lies between two pictures really begins. The
// picture shown at the start began before it and is not the range's; the
// first one is the next, and FFmpeg shows that one at the output's zero
// whatever the edit list says. Sound cut at the start would then run ahead
// of it. The range starts at that picture instead, as a cut on its frame
// time does. Known once a video packet decoded no earlier than that picture
// comes (`dts`; nothing decoded later shows earlier): its presentation time,
// else nothing. Nothing either where no kept picture shows before the start
// (sound before the first picture keeps its place) or none from the start on
// before the end.
std::optional<int64_t> laterFirstFrame(const RangeLane& lane, int64_t dts);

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

// The keyframe search's outcome for a range (findCopyStart, findCarriedCopyStart).
// Throws TarnellError: cancelled (a cancel during the search wins over what
// it found), a read error, or no keyframe before the start.
CopyStart requireCopyStart(const std::optional<CopyStart>& found, int error, const TrimSession& session);

// Thrown while packets are admitted when the range's start lies between two
// pictures: the writer starts again from nothing at the later one, `start`
// (laterFirstFrame).
struct StartsLater {
    double start = 0; // movie seconds
};

// Runs `attempt(start, mayStartLater)` for a range from `start`; when it
// finds that the range begins at a later picture, once more from there.
template <class Attempt>
auto fromTheFirstPicture(double start, Attempt attempt) -> decltype(attempt(start, true))
{
    try {
        return attempt(start, true);
    } catch (const StartsLater& later) {
        return attempt(later.start, false);
    }
}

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

// The one step by which both writers take each packet they read into a
// range, and the checks that close the range once reading stops.
class RangeAdmission {
public:
    RangeAdmission(const AVFormatContext* input, bool mayStartLater) : input_(input), mayStartLater_(mayStartLater) {}

    // The video's copy begins at `start`; without a call the range has no video.
    void startVideo(RangeLane& video, const CopyStart& start);
    const CopyStart& copyStart() const { return copyStart_; }
    // The decode time of the keyframe the video's copy begins at; INT64_MIN without video.
    int64_t keyframeDts() const { return keyframeDts_; }

    // Gives the packet the times and length it must have, places sound where
    // a player hears it, and judges it. A kept packet (written or held) is
    // noted in its lane, loses the key flag of a keyframe passed over, and
    // moves to the range's time: its start at zero. A data sample that began
    // before the start begins there, shortened by as much: FFmpeg reads a
    // track that an edit list starts within a sample as if the next one
    // began there, and tools that read telemetry mostly ignore edit lists;
    // so every later sample keeps its own time for all of them. Throws
    // StartsLater.
    Verdict admit(RangeLane& lane, AVPacket* packet);

    // After the last packet read, `kept` of them written: throws StartsLater
    // when the range's first picture came only at the end, and TarnellError
    // when nothing was kept, no frame starts within the range, or the file
    // ended (`endOfFile`) before the range did.
    template <class Lanes>
    void finish(const Lanes& lanes, const RangeLane* video, int64_t kept, bool endOfFile, double end) const
    {
        requireShownFrames(video, kept);
        if (endOfFile)
            requireWholeRange(input_, lanes, end);
    }

private:
    void requireShownFrames(const RangeLane* video, int64_t kept) const;
    void startsLaterAt(const RangeLane& video, int64_t dts) const;

    const AVFormatContext* input_;
    bool mayStartLater_;
    CopyStart copyStart_;
    int64_t keyframeDts_ = INT64_MIN;
};
