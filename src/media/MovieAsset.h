#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

namespace media {

class MovieAsset;
struct SystemStreamScan;

enum class TrackKind { video, audio, other };

// A duration as the track's clock counts it: value / timescale seconds.
struct TrackDuration {
    int64_t value = 0;
    int64_t timescale = 0;
    bool isValid() const { return value > 0 && timescale > 0; }
    double seconds() const { return isValid() ? static_cast<double>(value) / static_cast<double>(timescale) : 0.0; }
};

// One sample's presentation time, as the demuxer delivers samples (decode order).
struct SampleTime {
    double seconds;  // movie seconds (MediaTime.h); NaN when the sample has none
    bool isKeyframe;
};

// What one walk over a track's samples finds (MovieTrack below).
struct TrackWalk {
    std::vector<double> keyframeTimes;
    double shownEnd = std::numeric_limits<double>::quiet_NaN();
    std::vector<int64_t> pictureTicks;
};

// One track of an opened movie. Valid while its asset lives.
class MovieTrack {
public:
    MovieTrack(const MovieAsset* asset, int streamIndex) : asset_(asset), streamIndex_(streamIndex) {}

    int streamIndex() const { return streamIndex_; }
    TrackKind kind() const;
    // The four-character code of the track's format ("avc1", "apcn", "mp4a"); "unknown" when none.
    std::string codecTag() const;
    int64_t width() const;
    int64_t height() const;
    // Frames per second as the file reports it on average; 0 when unknown or not video.
    double nominalFrameRate() const;
    // The shortest distance between two consecutive samples in decode order;
    // invalid when the track has fewer than two timed samples.
    TrackDuration minFrameDuration() const;
    // One tick of the track's clock, the unit of its timestamps.
    TrackDuration clockTick() const;
    // Bits per second of the track's sample data; 0 when unknown.
    double estimatedDataRate() const;

    // Presentation times of the keyframes, ascending, in movie seconds
    // (MediaTime.h). Keyframes before the movie's start (the pre-roll of a
    // file cut with an edit list) come out negative. Reads no sample data
    // from an indexed file, only the packets of one without an index. At
    // most `sampleLimit` samples are visited.
    std::vector<double> keyframeTimes(int64_t sampleLimit) const;

    // Where the last frame an MP4/MOV track shows ends, in movie seconds:
    // the latest end of a sample its edit list does not hide, found by the
    // same walk as keyframeTimes (run here when it has not run yet). NaN for
    // a system stream, a walk cut short by `sampleLimit` and a track with a
    // sample that tells no length.
    double shownEnd(int64_t sampleLimit) const;

    // When each picture the track shows starts, ascending, in ticks of its
    // time base from movie time 0 (MediaTime.h), found by the same walk as
    // keyframeTimes: pictures an edit list hides are left out, and so are
    // those before the first keyframe, which nothing can decode.
    const std::vector<int64_t>& pictureTicks(int64_t sampleLimit) const;

    // Every sample of the track in decode order, read from the file with its data.
    std::vector<SampleTime> readSampleTimes() const;

    AVStream* stream() const;

private:
    const TrackWalk& walk(int64_t sampleLimit) const;
    TrackWalk scanSamples(int64_t sampleLimit) const;

    const MovieAsset* asset_;
    int streamIndex_;
};

// An opened movie file: the demuxer context with its header (and, for MPEG
// system streams, the stream parameters) read. Not shared between threads.
class MovieAsset {
public:
    struct Opened;
    // Opens through the safe input of MediaInput.h and refuses files whose
    // sample index points past the end of the file (a truncated copy).
    static Opened open(const std::string& path);
    ~MovieAsset();

    const std::string& path() const { return path_; }
    AVFormatContext* context() const { return context_; }
    // MPEG-TS or MPEG-PS: no sample index, keyframes come from a packet scan.
    bool isSystemStream() const { return systemStream_; }

    // From movie time 0 (MediaTime.h) to the end of the file, in seconds;
    // NaN when the file does not tell.
    double duration() const;

    std::vector<MovieTrack> tracks(TrackKind kind) const;

private:
    friend class MovieTrack;
    MovieAsset() = default;
    const SystemStreamScan& systemScan() const;

    std::string path_;
    AVFormatContext* context_ = nullptr;
    bool systemStream_ = false;
    mutable std::unique_ptr<SystemStreamScan> scan_;
    // What the walks over a track's samples found, by stream index and
    // sample limit.
    mutable std::map<std::pair<int, int64_t>, TrackWalk> walks_;
};

struct MovieAsset::Opened {
    std::unique_ptr<MovieAsset> asset;
    int error = 0;          // AVERROR code when opening failed
    std::string message;    // short English reason
    explicit operator bool() const { return asset != nullptr; }
};

} // namespace media
