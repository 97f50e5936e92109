#pragma once

#include <QImage>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace media {

// Makes still images of one movie's first video stream: our image generator.
// It keeps the file and a single-threaded decoder open between requests, so a
// caller asking for many frames of one clip opens it once. Pictures come out
// upright (turned and mirrored as the display matrix says), with the sample
// aspect ratio applied, scaled down (never up) to fit maxPixels × maxPixels.
//
// One grabber is used by one thread at a time; several grabbers on the same
// file may run in parallel (that beats one frame-threaded decoder for
// thumbnails, where each request decodes only a few frames).
class FrameGrabber {
public:
    static constexpr double kAnyFrame = std::numeric_limits<double>::infinity();

    // maxPixels <= 0 or infinite: full display size.
    explicit FrameGrabber(const std::string& path, double maxPixels = 0);
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // False when the file could not be opened or has no decodable video.
    bool isOpen() const;

    // The picture at `seconds` of media time (0 is the start of the movie).
    // toleranceSeconds 0: the frame whose display interval holds the time.
    // A positive tolerance accepts the first frame decoded inside
    // [seconds - tolerance, seconds + tolerance], usually a keyframe, which is
    // cheap; kAnyFrame accepts the first frame decoded after the seek.
    // Negative or NaN tolerance counts as 0. A null image on failure.
    QImage imageAt(double seconds, double toleranceSeconds = 0);

    // Lets go of the decoder and the pictures it keeps for reference and
    // reuse (about 100 MB for a 4K HEVC clip) while the file stays open; the
    // next request opens a decoder again. For a grabber kept open between
    // bursts of requests.
    void releaseDecoder();

    // Media time of the picture the last successful imageAt returned.
    double lastFrameSeconds() const;

    // Display size (turned upright, sample aspect applied), before scaling.
    QSize displaySize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace media
