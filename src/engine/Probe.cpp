#include "engine/Probe.h"

#include "engine/Codecs.h"
#include "engine/EditPieces.h"
#include "engine/FileBytes.h"
#include "engine/TarnellError.h"
#include "media/MovieAsset.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <limits>

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The whole part of duration x rate, saturated: the file's duration is finite
// by the time this runs, but a broken header can still make it absurd. A
// hundredth of a frame is forgiven: a transport stream's 90 kHz clock cannot
// end a 23.976 fps clip exactly on its last frame, and falling a tick short
// must not cost a whole frame (which would also flag the clip as variable-rate).
int64_t wholeSamples(double duration, double rate)
{
    if (!(rate > 0) || !(duration > 0))
        return 0;
    const double product = std::trunc(duration * rate + 0.01);
    if (product >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(product);
}

const char* mediaTypeText(media::TrackKind kind)
{
    switch (kind) {
    case media::TrackKind::video: return "vide";
    case media::TrackKind::audio: return "soun";
    case media::TrackKind::other: return "other";
    }
    return "other";
}

// An edit that runs on past the last frame (a copy cut with -t from a later
// start) makes the container tell a length that nothing fills: the movie ends
// where its last frame or the latest sound track does. A container's length
// rounded up to its own clock is left as it is.
double shownDuration(const media::MovieAsset& asset, const media::MovieTrack& video, double duration)
{
    constexpr double kRounding = 0.001;
    if (asset.isSystemStream())
        return duration;
    double end = video.shownEnd(Probe::kSyncSampleLimit);
    if (!std::isfinite(end) || end >= duration - kRounding)
        return duration;
    if (!asset.tracks(media::TrackKind::audio).empty()) {
        const FileBytes file(asset.path(), O_RDONLY);
        const double sound = file.isOpen() ? soundEnd(file) : std::numeric_limits<double>::quiet_NaN();
        if (!std::isfinite(sound))
            return duration;
        end = std::max(end, sound);
    }
    return end < duration - kRounding ? std::max(end, 0.0) : duration;
}

} // namespace

namespace Probe {

FrameRate exactRate(int64_t value, int64_t timescale, double nominalRate)
{
    const FrameRate exact(timescale, value);
    if (!exact.isValid() || !(exact.fps() > 0.1))
        return FrameRate();
    // When the mean frame (the nominal rate's) is within the same tick as the
    // shortest one, the track is constant-rate as far as its clock can tell,
    // and the nominal rate picks among the standard rates within that tick,
    // even over an exact match: a 1/600 s clock steps 29.97 fps as 20 and 21
    // ticks, so its shortest frame is exactly 1/30 s. A variable-rate track
    // keeps the rate of its shortest frame.
    const bool constant = nominalRate > 0
        && std::fabs(static_cast<double>(timescale) / nominalRate - static_cast<double>(value)) < 1.0;
    const double target = nominalRate > 0 ? nominalRate : exact.fps();
    const FrameRate* best = nullptr;
    for (const FrameRate& standard : FrameRate::standardRates()) {
        if (standard == exact && !constant)
            return exact;
        const double ticks = static_cast<double>(timescale) * static_cast<double>(standard.den)
            / static_cast<double>(standard.num);
        if (std::fabs(ticks - static_cast<double>(value)) >= 1.0)
            continue;
        if (best == nullptr || std::fabs(standard.fps() - target) < std::fabs(best->fps() - target))
            best = &standard;
    }
    return best != nullptr ? *best : exact;
}

TrackInfo trackInfo(const media::MovieTrack& track, double duration)
{
    TrackInfo info;
    const media::TrackKind kind = track.kind();
    info.mediaType = mediaTypeText(kind);
    info.codec = track.codecTag();
    info.codecName = humanCodec(info.codec);
    info.width = track.width();
    info.height = track.height();
    info.bitrate = track.estimatedDataRate();
    info.duration = duration;

    const double nominal = track.nominalFrameRate();
    info.sampleCount = wholeSamples(duration, nominal);
    if (kind != media::TrackKind::video)
        return info; // rates, intra and variable-rate flags stay 0/false

    FrameRate rate = FrameRate::standard(nominal);
    bool variable = false;
    const media::TrackDuration shortest = track.minFrameDuration();
    if (shortest.isValid()) {
        const FrameRate exact = exactRate(shortest.value, shortest.timescale, nominal);
        if (exact.isValid())
            rate = exact;
        const double shortestSeconds = shortest.seconds();
        if (info.sampleCount >= 3 && duration > 0) {
            const double averageFrame = duration / static_cast<double>(info.sampleCount);
            variable = std::fabs(averageFrame - shortestSeconds) / shortestSeconds > 0.02;
        }
    }
    const std::vector<double> keys = syncSamples(track);
    const auto keyCount = static_cast<int64_t>(keys.size());
    info.frameRate = nominal;
    info.isIntraOnly = keyCount >= 2 && keyCount >= info.sampleCount - 2;
    info.frameRateNum = rate.num;
    info.frameRateDen = rate.den;
    info.isVFR = variable;
    return info;
}

std::vector<double> syncSamples(const media::MovieTrack& track)
{
    std::vector<double> keys;
    for (double time : track.keyframeTimes(kSyncSampleLimit)) {
        if (!std::isfinite(time))
            continue;
        if (time < 0) {
            // Pre-roll: the file's first shown frame decodes from this keyframe.
            if (keys.empty())
                keys.push_back(0.0);
            continue;
        }
        if (!keys.empty() && keys.back() == 0.0 && time == 0.0)
            continue;
        keys.push_back(time);
    }
    return keys;
}

PictureTimes pictureTimes(const media::MovieTrack& track, const TrackInfo& info)
{
    const media::TrackDuration tick = track.clockTick();
    const FrameRate exact(info.frameRateNum, info.frameRateDen);
    return PictureTimes::fromTicks(track.pictureTicks(kSyncSampleLimit), tick.value, tick.timescale,
                                   exact.isValid() ? exact : FrameRate::standard(info.frameRate));
}

std::vector<double> syncSamplesByReading(const media::MovieAsset& asset, const media::MovieTrack& track)
{
    (void)asset; // the track reads through a context of its own on the same file
    std::vector<double> keys;
    bool haveBase = false;
    double base = 0;
    for (const media::SampleTime& sample : track.readSampleTimes()) {
        if (!haveBase) {
            base = sample.seconds;
            haveBase = true;
        }
        if (!sample.isKeyframe)
            continue;
        const double relative = sample.seconds - base;
        if (!std::isfinite(relative))
            continue;
        if (!keys.empty() && std::fabs(keys.back() - relative) <= 0.001)
            continue;
        keys.push_back(relative);
    }
    return keys;
}

MediaInfo info(const std::string& path, bool scanSyncSamples)
{
    media::MovieAsset::Opened opened = media::MovieAsset::open(path);
    if (!opened)
        throw TarnellError::cannotCreateReader(opened.message).withUnderlyingError(opened.error);
    const media::MovieAsset& asset = *opened.asset;
    if (!asset.isSystemStream() && showsMediaInPieces(path))
        throw TarnellError::cannotCreateReader("a track is shown in several pieces (an edit list with several edits)");

    double duration = asset.duration();
    const std::vector<media::MovieTrack> videos = asset.tracks(media::TrackKind::video);
    if (videos.empty())
        throw TarnellError::noVideoTrack();
    // Without a length there is no timeline to cut on: such a file is as
    // unusable as one that cannot be read.
    if (!std::isfinite(duration))
        throw TarnellError::cannotCreateReader("the file does not tell its duration");
    duration = shownDuration(asset, videos.front(), duration);

    MediaInfo result;
    const std::filesystem::path filePath(path);
    result.url = path;
    result.fileName = filePath.filename().string();
    const std::string extension = filePath.extension().string();
    result.container = lowerCase(extension.empty() ? extension : extension.substr(1));
    result.duration = duration;
    result.video = trackInfo(videos.front(), duration);
    for (const media::MovieTrack& audio : asset.tracks(media::TrackKind::audio))
        result.audios.push_back(trackInfo(audio, duration));

    std::vector<double> keys;
    if (scanSyncSamples) {
        keys = syncSamples(videos.front());
        result.pictures = pictureTimes(videos.front(), result.video);
    }
    if (keys.empty())
        keys = {0.0};
    result.syncSamples = keys;
    result.syncCount = static_cast<int64_t>(keys.size());
    result.avgGOP = keys.size() < 2 ? duration
                                    : (keys.back() - keys.front()) / static_cast<double>(keys.size() - 1);
    return result;
}

} // namespace Probe
